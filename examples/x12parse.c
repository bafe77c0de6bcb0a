/* Sample host program: loads libx12tools.so with dlopen, as a host does,
 * sets the templates map and parses one X12 file.
 *
 *   x12parse [--library PATH] MAP MODE [CONFIG] INPUT
 *
 * MAP     templates-map JSON file (its "location" values are folders; give
 *         absolute ones to run from any working directory)
 * MODE    1 data JSON, 2 plus the validation result, 3 plus the acknowledgment
 * CONFIG  optional call-configuration JSON file
 * INPUT   the X12 file
 *
 * The JSON goes to standard output; the status and get_error's message for
 * it go to standard error. The library is looked for next to this program
 * unless --library names it. Exit status 0 on success, 1 otherwise. */
#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "x12tools.h"

struct exports {
    x12tools_parse_fn parse;
    x12tools_set_map_fn set_map;
    x12tools_get_error_fn get_error;
};

/* Reads a whole file into a new buffer; NULL (with a message) on failure. */
static uint8_t* read_file(const char* path, int* length) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        fprintf(stderr, "x12parse: cannot open %s\n", path);
        return NULL;
    }
    uint8_t* data = NULL;
    size_t size = 0, capacity = 0;
    for (;;) {
        if (size == capacity) {
            capacity = capacity ? capacity * 2 : 65536;
            uint8_t* grown = realloc(data, capacity);
            if (grown == NULL) {
                free(data);
                fclose(f);
                fprintf(stderr, "x12parse: out of memory reading %s\n", path);
                return NULL;
            }
            data = grown;
        }
        size_t got = fread(data + size, 1, capacity - size, f);
        size += got;
        if (got == 0) break;
    }
    int failed = ferror(f);
    fclose(f);
    if (failed || size > INT_MAX) {
        free(data);
        fprintf(stderr, "x12parse: cannot read %s\n", path);
        return NULL;
    }
    *length = (int)size;
    return data;
}

/* Prints the status with the library's message for it. */
static void report(const struct exports* x, const char* call, int status) {
    char* message = x->get_error(status);
    fprintf(stderr, "%s: status %d: %s\n", call, status, message ? message : "");
    free(message); /* get_error's text belongs to the host */
}

/* libx12tools.so in the folder of this program. */
static int default_library(char* path, size_t size) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 0;
    self[n] = '\0';
    char* slash = strrchr(self, '/');
    if (slash == NULL) return 0;
    *slash = '\0';
    return snprintf(path, size, "%s/libx12tools.so", self) < (int)size;
}

static void usage(void) {
    fprintf(stderr, "usage: x12parse [--library PATH] MAP MODE [CONFIG] INPUT\n");
}

int main(int argc, char** argv) {
    char library[PATH_MAX];
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--library") == 0) {
        snprintf(library, sizeof library, "%s", argv[2]);
        first = 3;
    } else if (!default_library(library, sizeof library)) {
        fprintf(stderr, "x12parse: cannot tell where this program lies; use --library\n");
        return 1;
    }
    int count = argc - first;
    if (count != 3 && count != 4) {
        usage();
        return 1;
    }
    const char* map_path = argv[first];
    char* end = NULL;
    long mode = strtol(argv[first + 1], &end, 10);
    if (end == argv[first + 1] || *end != '\0') {
        usage();
        return 1;
    }
    const char* config_path = count == 4 ? argv[first + 2] : NULL;
    const char* input_path = argv[argc - 1];

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        fprintf(stderr, "x12parse: %s\n", dlerror());
        return 1;
    }
    struct exports x;
    *(void**)&x.parse = dlsym(handle, "parse");
    *(void**)&x.set_map = dlsym(handle, "set_map");
    *(void**)&x.get_error = dlsym(handle, "get_error");
    if (x.parse == NULL || x.set_map == NULL || x.get_error == NULL) {
        fprintf(stderr, "x12parse: %s lacks the exports\n", library);
        dlclose(handle);
        return 1;
    }

    int exit_code = 1;
    uint8_t *map = NULL, *config = NULL, *input = NULL, *output = NULL;
    int map_length = 0, config_length = 0, input_length = 0;
    map = read_file(map_path, &map_length);
    if (map == NULL) goto done;
    if (config_path != NULL && (config = read_file(config_path, &config_length)) == NULL) goto done;
    input = read_file(input_path, &input_length);
    if (input == NULL) goto done;

    int status = x.set_map(map, map_length);
    if (status != X12TOOLS_OK) {
        report(&x, "set_map", status);
        goto done;
    }

    /* Ask for the size first, then parse again into a buffer of that size. */
    int total = 0, json_length = 0;
    status = x.parse(input, input_length, (int)mode, config, config_length, NULL, 0, &total, &json_length);
    if (status == X12TOOLS_BUFFER_TOO_SMALL) {
        output = malloc(total > 0 ? (size_t)total : 1);
        if (output == NULL) {
            fprintf(stderr, "x12parse: out of memory for %d bytes of output\n", total);
            goto done;
        }
        status = x.parse(input, input_length, (int)mode, config, config_length, output, total, &total, &json_length);
    }
    report(&x, "parse", status);
    if (status == X12TOOLS_OK) {
        if (json_length > 0 && json_length < total) {
            /* Modes 2 and 3: the data JSON, then the validation result on its own line. */
            fwrite(output, 1, (size_t)json_length, stdout);
            fputc('\n', stdout);
            fwrite(output + json_length, 1, (size_t)(total - json_length), stdout);
        } else {
            fwrite(output, 1, (size_t)total, stdout);
        }
        fputc('\n', stdout);
        exit_code = 0;
    }

done:
    free(output);
    free(input);
    free(config);
    free(map);
    dlclose(handle);
    return exit_code;
}
