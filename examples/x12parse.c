/* Sample host program: loads libx12tools.so with dlopen, as a host does, and
 * calls it.
 *   x12parse [path/to/libx12tools.so]
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "x12tools.h"

static void* Resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "missing export %s\n", name);
        exit(2);
    }
    return symbol;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "./libx12tools.so";
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 2;
    }
    x12tools_get_app_version_fn get_app_version = (x12tools_get_app_version_fn)Resolve(library, "get_app_version");
    x12tools_get_error_fn get_error = (x12tools_get_error_fn)Resolve(library, "get_error");
    x12tools_parse_fn parse = (x12tools_parse_fn)Resolve(library, "parse");

    int version = 0;
    int status = get_app_version(&version);
    printf("get_app_version -> status %d, version %d\n", status, version);

    static const char x12[] =
        "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *"
        "261215*0448*^*00501*000000001*0*T*:~IEA*0*000000001~";
    int total = 0, jsonLength = 0;
    status = parse((const uint8_t*)x12, (int)strlen(x12), X12TOOLS_MODE_PARSE, NULL, 0, NULL, 0, &total, &jsonLength);
    char* message = get_error(status);
    printf("parse without a templates map -> status %d: %s\n", status, message ? message : "(no memory)");
    free(message); /* the host owns get_error's text */

    message = get_error(X12TOOLS_OK);
    printf("get_error(0) -> %s\n", message ? message : "(no memory)");
    free(message);
    return 0;
}
