/* A program of another project that links libx12tools: built against the
 * installed files (through pkg-config or find_package) or with the library's
 * source tree added to its build. It prints the header's release and the
 * library's interface version, and fails when a call answers other than the
 * header says. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <x12tools.h>

static int fail(const char* what) {
    fprintf(stderr, "consumer: %s\n", what);
    return EXIT_FAILURE;
}

int main(void) {
    int version = 0;
    if (get_app_version(&version) != X12TOOLS_OK || version != 100) return fail("get_app_version");
    if (get_app_version(NULL) != X12TOOLS_OUTPUT_NULL) return fail("get_app_version(NULL)");

    /* get_error's text is the caller's, freed with free. */
    char* message = get_error(X12TOOLS_OK);
    if (message == NULL || strcmp(message, "All good, rejoice!") != 0) return fail("get_error(X12TOOLS_OK)");
    free(message);

    printf("x12tools %d.%d.%d interface %d\n", X12TOOLS_VERSION_MAJOR, X12TOOLS_VERSION_MINOR,
           X12TOOLS_VERSION_PATCH, version);
    return EXIT_SUCCESS;
}
