/* Sample host program: loads libx12tools.so with dlopen, as a host does,
 * sets the templates map and parses one X12 file; or builds X12 back from
 * parsed JSON; or splits an X12 file into parts.
 *
 *   x12parse [--library PATH] MAP MODE [CONFIG] INPUT
 *   x12parse [--library PATH] build JSON [POSTFIX]
 *   x12parse [--library PATH] split MAP MODE CONFIG INPUT
 *
 * MAP     templates-map JSON file (its "location" values are folders; give
 *         absolute ones to run from any working directory)
 * MODE    1 data JSON, 2 plus the validation result, 3 plus the acknowledgment
 * CONFIG  optional call-configuration JSON file
 * INPUT   the X12 file
 *
 * JSON      a parsed-interchange JSON file (what parse printed)
 * POSTFIX   text written after each segment, for example $'\n'
 *
 * parse prints the JSON, build the X12 text, split each part on a line of its
 * own and then the final document (in modes 2 and 3 followed by the
 * validation result on its own line). The status and get_error's message go
 * to standard error. The library is looked for next to this program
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
    x12tools_build_fn build;
    x12tools_start_split_fn start_split;
    x12tools_split_fn split;
    x12tools_get_result_fn get_result;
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
    fprintf(stderr,
            "usage: x12parse [--library PATH] MAP MODE [CONFIG] INPUT\n"
            "       x12parse [--library PATH] build JSON [POSTFIX]\n"
            "       x12parse [--library PATH] split MAP MODE CONFIG INPUT\n");
}

/* A mode argument: 1, 2 or 3 as text; 0 when it is no number. */
static long read_mode(const char* text) {
    char* end = NULL;
    long mode = strtol(text, &end, 10);
    return end == text || *end != '\0' ? 0 : mode;
}

/* build: the X12 text of a parsed-interchange JSON file on standard output. */
static int run_build(const struct exports* x, const char* json_path, const char* postfix) {
    int exit_code = 1, json_length = 0, written = 0;
    uint8_t* output = NULL;
    uint8_t* json = read_file(json_path, &json_length);
    if (json == NULL) return 1;
    /* Ask for the size first, then build again into a buffer of that size. */
    int status = x->build(json, json_length, postfix, NULL, 0, &written);
    if (status == X12TOOLS_BUFFER_TOO_SMALL) {
        output = malloc(written > 0 ? (size_t)written : 1);
        if (output == NULL) {
            fprintf(stderr, "x12parse: out of memory for %d bytes of output\n", written);
            goto done;
        }
        status = x->build(json, json_length, postfix, output, written, &written);
    }
    report(x, "build", status);
    if (status == X12TOOLS_OK) {
        fwrite(output, 1, (size_t)written, stdout);
        exit_code = 0;
    }
done:
    free(output);
    free(json);
    return exit_code;
}

/* split: each part, then the final document, one per line. The input stays
 * alive until the split has ended: the library reads it in place. */
static int run_split(const struct exports* x, const char* map_path, long mode, const char* config_path,
                     const char* input_path) {
    int exit_code = 1, map_length = 0, config_length = 0, input_length = 0;
    uint8_t *map = NULL, *config = NULL, *input = NULL, *part = NULL;
    if ((map = read_file(map_path, &map_length)) == NULL) goto done;
    if ((config = read_file(config_path, &config_length)) == NULL) goto done;
    if ((input = read_file(input_path, &input_length)) == NULL) goto done;
    int status = x->set_map(map, map_length);
    if (status != X12TOOLS_OK) {
        report(x, "set_map", status);
        goto done;
    }
    status = x->start_split(input, input_length, (int)mode, config, config_length);
    if (status != X12TOOLS_OK) {
        report(x, "start_split", status);
        goto done;
    }
    for (;;) {
        int total = 0, json_length = 0;
        uint8_t is_last = 0;
        status = x->split(&total, &json_length, &is_last);
        if (status != X12TOOLS_OK) {
            report(x, "split", status);
            goto done;
        }
        uint8_t* grown = realloc(part, total > 0 ? (size_t)total : 1);
        if (grown == NULL) {
            fprintf(stderr, "x12parse: out of memory for %d bytes of a part\n", total);
            goto done;
        }
        part = grown;
        status = x->get_result(part, total);
        if (status != X12TOOLS_OK) {
            report(x, "get_result", status);
            goto done;
        }
        if (is_last && json_length > 0 && json_length < total) {
            fwrite(part, 1, (size_t)json_length, stdout);
            fputc('\n', stdout);
            fwrite(part + json_length, 1, (size_t)(total - json_length), stdout);
        } else {
            fwrite(part, 1, (size_t)total, stdout);
        }
        fputc('\n', stdout);
        if (is_last) break;
    }
    report(x, "split", status);
    exit_code = 0;
done:
    free(part);
    free(input);
    free(config);
    free(map);
    return exit_code;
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
    const char* command = count > 0 ? argv[first] : "";
    int is_build = strcmp(command, "build") == 0, is_split = strcmp(command, "split") == 0;
    if (is_build ? (count != 2 && count != 3) : is_split ? count != 5 : (count != 3 && count != 4)) {
        usage();
        return 1;
    }
    long mode = is_build ? 1 : read_mode(argv[first + 1 + is_split]);
    if (mode == 0) {
        usage();
        return 1;
    }

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        fprintf(stderr, "x12parse: %s\n", dlerror());
        return 1;
    }
    struct exports x;
    *(void**)&x.parse = dlsym(handle, "parse");
    *(void**)&x.set_map = dlsym(handle, "set_map");
    *(void**)&x.get_error = dlsym(handle, "get_error");
    *(void**)&x.build = dlsym(handle, "build");
    *(void**)&x.start_split = dlsym(handle, "start_split");
    *(void**)&x.split = dlsym(handle, "split");
    *(void**)&x.get_result = dlsym(handle, "get_result");
    if (x.parse == NULL || x.set_map == NULL || x.get_error == NULL || x.build == NULL || x.start_split == NULL ||
        x.split == NULL || x.get_result == NULL) {
        fprintf(stderr, "x12parse: %s lacks the exports\n", library);
        dlclose(handle);
        return 1;
    }
    if (is_build || is_split) {
        int code = is_build ? run_build(&x, argv[first + 1], count == 3 ? argv[first + 2] : NULL)
                            : run_split(&x, argv[first + 1], mode, argv[first + 3], argv[first + 4]);
        dlclose(handle);
        return code;
    }
    const char* map_path = argv[first];
    const char* config_path = count == 4 ? argv[first + 2] : NULL;
    const char* input_path = argv[argc - 1];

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
