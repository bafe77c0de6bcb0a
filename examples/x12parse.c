/* Sample host program: loads libx12tools.so with dlopen, as a host does,
 * sets the templates map and parses one X12 file; or builds X12 back from
 * parsed JSON; or splits an X12 file into parts.
 *
 *   x12parse [--library PATH] [--log FILE] MAP MODE [CONFIG] INPUT
 *   x12parse [--library PATH] [--log FILE] build JSON [POSTFIX]
 *   x12parse [--library PATH] [--log FILE] split MAP MODE CONFIG INPUT
 *   x12parse --help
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
 * A file argument of - reads standard input (one such argument per call).
 * --log FILE opens the library's log file at level 4 before the command runs
 * and closes it afterwards, so FILE gets a line for each failure the library
 * met (the reason behind a status 501 or 502).
 *
 * parse prints the JSON, build the X12 text, split each part on a line of its
 * own and then the final document (in modes 2 and 3 followed by the
 * validation result on its own line; in mode 3 then the acknowledgment it
 * holds, as X12 text one segment a line). The status and get_error's message
 * go to standard error. Unless --library names it, the library is looked for
 * next to this program (libx12tools.so, as in the build tree), else by its
 * SONAME (libx12tools.so.MAJOR) where the system's loader looks; the installed
 * program carries a run path to the installed library's folder.
 *
 * Exit status: 0 success, 1 failure (a file that cannot be read, output that
 * cannot be written, a status other than 0 from the library), 2 bad usage.
 *
 * A new command is one function and one line in the command table; the
 * helpers below read a file or standard input, write all bytes to standard
 * output and report a status with get_error's message. */
#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "x12tools.h"

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

static const char usage_text[] =
    "usage: x12parse [--library PATH] [--log FILE] MAP MODE [CONFIG] INPUT\n"
    "       x12parse [--library PATH] [--log FILE] build JSON [POSTFIX]\n"
    "       x12parse [--library PATH] [--log FILE] split MAP MODE CONFIG INPUT\n"
    "       x12parse --help\n"
    "MODE is 1 (data JSON), 2 (and the validation result) or 3 (and the\n"
    "acknowledgment). A file argument of - reads standard input. --log FILE\n"
    "appends the library's failure lines (the reason for a status 501) to FILE.\n";

/* The library's exports this program calls. */
struct host {
    void* handle;
    x12tools_parse_fn parse;
    x12tools_set_map_fn set_map;
    x12tools_get_error_fn get_error;
    x12tools_build_fn build;
    x12tools_start_split_fn start_split;
    x12tools_split_fn split;
    x12tools_get_result_fn get_result;
    x12tools_clear_cache_fn clear_cache;
    x12tools_init_logger_fn init_logger;
    x12tools_shutdown_logger_fn shutdown_logger;
};

/* A whole file (or standard input) read into memory. */
struct buffer {
    uint8_t* data;
    int length;
};

/* ---- shared helpers ----------------------------------------------------- */

static int usage_error(const char* message) {
    if (message != NULL) fprintf(stderr, "x12parse: %s\n", message);
    fputs(usage_text, stderr);
    return EXIT_USAGE;
}

/* Writes all bytes to standard output; 0, or -1 with a message. */
static int write_all(const void* bytes, size_t length) {
    const char* at = bytes;
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, at, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            fprintf(stderr, "x12parse: cannot write to standard output: %s\n", strerror(errno));
            return -1;
        }
        at += n;
        length -= (size_t)n;
    }
    return 0;
}

/* Reads the whole file at path, or standard input for "-", into out.
 * Returns EXIT_OK, or EXIT_FAILED / EXIT_USAGE with a message. */
static int read_input(const char* path, struct buffer* out) {
    static int stdin_taken = 0;
    const int from_stdin = strcmp(path, "-") == 0;
    const char* shown = from_stdin ? "standard input" : path;
    if (from_stdin && stdin_taken++) return usage_error("only one file argument may be - (standard input)");
    int fd = from_stdin ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "x12parse: cannot open %s: %s\n", shown, strerror(errno));
        return EXIT_FAILED;
    }
    uint8_t* data = NULL;
    size_t size = 0, capacity = 0;
    int error = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity > (size_t)INT_MAX) {
                fprintf(stderr, "x12parse: %s is larger than %d bytes\n", shown, INT_MAX);
                error = -1;
                break;
            }
            size_t grown_capacity = capacity ? capacity * 2 : 65536;
            uint8_t* grown = realloc(data, grown_capacity);
            if (grown == NULL) {
                error = ENOMEM;
                break;
            }
            data = grown;
            capacity = grown_capacity;
        }
        ssize_t n = read(fd, data + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        size += (size_t)n;
    }
    if (!from_stdin) close(fd);
    if (error == 0 && size > (size_t)INT_MAX) {
        fprintf(stderr, "x12parse: %s is larger than %d bytes\n", shown, INT_MAX);
        error = -1;
    }
    if (error != 0) {
        if (error > 0) fprintf(stderr, "x12parse: cannot read %s: %s\n", shown, strerror(error));
        free(data);
        return EXIT_FAILED;
    }
    out->data = data;
    out->length = (int)size;
    return EXIT_OK;
}

/* Prints the status of a call with the library's message for it; returns
 * EXIT_OK for status 0, EXIT_FAILED otherwise. */
static int report(const struct host* x, const char* call, int status) {
    char* message = x->get_error(status);
    fprintf(stderr, "%s: status %d: %s\n", call, status, message ? message : "(no message)");
    free(message); /* get_error's text belongs to the host */
    return status == X12TOOLS_OK ? EXIT_OK : EXIT_FAILED;
}

/* A buffer of size bytes for a result (at least one byte); NULL with a
 * message when memory runs out. */
static uint8_t* result_buffer(int size) {
    uint8_t* buffer = malloc(size > 0 ? (size_t)size : 1);
    if (buffer == NULL) fprintf(stderr, "x12parse: out of memory for %d bytes of output\n", size);
    return buffer;
}

/* Four hexadecimal digits at p, or -1. */
static long hex4(const uint8_t* p, const uint8_t* end) {
    long value = 0;
    if (end - p < 4) return -1;
    for (int i = 0; i < 4; ++i) {
        const int c = p[i];
        const int digit = isdigit(c) ? c - '0' : isxdigit(c) ? (c | 0x20) - 'a' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

/* The "ack" member of a mode-3 validation result, decoded from its JSON
 * string into malloc'ed UTF-8 text (length in *length); NULL when there is
 * none. The library escapes every quotation mark inside a string, so the
 * member's name can only stand where the member does. */
static char* acknowledgment(const uint8_t* json, size_t size, size_t* length) {
    static const char member[] = "\"ack\":\"";
    const uint8_t* p = json;
    const uint8_t* end = json + size;
    while (p + sizeof member - 1 <= end && memcmp(p, member, sizeof member - 1) != 0) ++p;
    if (p + sizeof member - 1 > end) return NULL;
    char* text = malloc(size); /* decoding never makes the text longer */
    size_t n = 0;
    if (text == NULL) return NULL;
    for (p += sizeof member - 1; p < end && *p != '"';) {
        if (*p != '\\' || end - p < 2) {
            text[n++] = (char)*p++;
            continue;
        }
        const uint8_t escape = p[1];
        long c = escape == 'n' ? '\n' : escape == 'r' ? '\r' : escape == 't' ? '\t' : escape == 'b' ? '\b'
               : escape == 'f' ? '\f' : escape == 'u' ? hex4(p + 2, end) : escape; /* \" \\ \/ */
        p += escape == 'u' && c >= 0 ? 6 : 2;
        if (c < 0) continue;
        /* A character beyond U+FFFF comes as two escapes. */
        const long low = c >= 0xD800 && c < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2, end) : -1;
        if (low >= 0xDC00 && low < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
        }
        /* UTF-8: a lead byte, then 0 to 3 continuation bytes. */
        static const unsigned char lead[] = {0x00, 0xC0, 0xE0, 0xF0};
        const int extra = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        text[n++] = (char)(lead[extra] | (c >> (6 * extra)));
        for (int i = extra - 1; i >= 0; --i) text[n++] = (char)(0x80 | ((c >> (6 * i)) & 0x3F));
    }
    *length = n;
    return text;
}

/* Bytes of the UTF-8 character at p (1 for a stray byte). */
static size_t char_size(const char* p, const char* end) {
    const unsigned char c = (unsigned char)*p;
    const size_t size = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return size <= (size_t)(end - p) ? size : 1;
}

/* The segment terminator of the ISA at p: the character after ISA16, which
 * follows the sixteenth data element separator (the character after "ISA").
 * NULL when p holds no whole ISA. */
static const char* isa_terminator(const char* p, const char* end) {
    if (end - p < 4 || memcmp(p, "ISA", 3) != 0) return NULL;
    const char* separator = p + 3;
    const size_t separator_size = char_size(separator, end);
    int seen = 0;
    for (p = separator; p < end && seen < 16; p += char_size(p, end))
        if ((size_t)(end - p) >= separator_size && memcmp(p, separator, separator_size) == 0) ++seen;
    if (p < end) p += char_size(p, end); /* ISA16 */
    return p < end ? p : NULL;
}

/* Writes an acknowledgment one segment a line. Each of its interchanges may
 * have a terminator of its own, so every ISA names the one that follows. */
static int write_acknowledgment(const char* text, size_t length) {
    const char* end = text + length;
    const char* terminator = NULL;
    size_t terminator_size = 0;
    const char* segment = text;
    for (const char* p = text; p < end;) {
        const char* found = p == segment ? isa_terminator(p, end) : NULL;
        if (found != NULL) {
            terminator = found;
            terminator_size = char_size(found, end);
        }
        if (terminator == NULL || (size_t)(end - p) < terminator_size || memcmp(p, terminator, terminator_size) != 0) {
            p += char_size(p, end);
            continue;
        }
        p += terminator_size;
        if (write_all(segment, (size_t)(p - segment)) != 0) return -1;
        if (p[-1] != '\n' && write_all("\n", 1) != 0) return -1;
        segment = p;
    }
    if (segment < end && (write_all(segment, (size_t)(end - segment)) != 0 || write_all("\n", 1) != 0)) return -1;
    return 0;
}

/* A result of parse or of a split's last part: the data JSON, then in modes
 * 2 and 3 the validation result on a line of its own, and in mode 3 the
 * acknowledgment it carries, as X12 text one segment a line. */
static int write_result(const uint8_t* bytes, int total, int json_length) {
    if (json_length > 0 && json_length < total) {
        if (write_all(bytes, (size_t)json_length) != 0 || write_all("\n", 1) != 0) return -1;
        bytes += json_length;
        total -= json_length;
    }
    if (write_all(bytes, (size_t)total) != 0 || write_all("\n", 1) != 0) return -1;
    if (json_length <= 0) return 0;
    size_t length = 0;
    char* ack = acknowledgment(bytes, (size_t)total, &length);
    const int failed = ack != NULL && write_acknowledgment(ack, length) != 0;
    free(ack);
    return failed ? -1 : 0;
}

/* A MODE operand: 1, 2 or 3; 0 for anything else. */
static int read_mode(const char* text) {
    if (strcmp(text, "1") == 0 || strcmp(text, "2") == 0 || strcmp(text, "3") == 0) return text[0] - '0';
    return 0;
}

/* Reads the map file and hands it to set_map. */
static int set_map_from(const struct host* x, const char* map_path) {
    struct buffer map = {NULL, 0};
    int code = read_input(map_path, &map);
    if (code != EXIT_OK) return code;
    int status = x->set_map(map.data, map.length);
    free(map.data);
    return status == X12TOOLS_OK ? EXIT_OK : report(x, "set_map", status);
}

/* ---- the commands ------------------------------------------------------- */

/* parse: MAP MODE [CONFIG] INPUT */
static int run_parse(const struct host* x, char** operand, int count) {
    int mode = read_mode(operand[1]);
    if (mode == 0) return usage_error("MODE must be 1, 2 or 3");
    struct buffer config = {NULL, 0}, input = {NULL, 0};
    uint8_t* output = NULL;
    int code = set_map_from(x, operand[0]);
    if (code == EXIT_OK && count == 4) code = read_input(operand[2], &config);
    if (code == EXIT_OK) code = read_input(operand[count - 1], &input);
    if (code != EXIT_OK) goto done;

    /* Ask for the size first, then parse again into a buffer of that size. */
    int total = 0, json_length = 0;
    int status = x->parse(input.data, input.length, mode, config.data, config.length, NULL, 0, &total, &json_length);
    if (status == X12TOOLS_BUFFER_TOO_SMALL) {
        code = EXIT_FAILED;
        if ((output = result_buffer(total)) == NULL) goto done;
        status = x->parse(input.data, input.length, mode, config.data, config.length, output, total, &total,
                          &json_length);
    }
    code = report(x, "parse", status);
    if (code == EXIT_OK && write_result(output, total, json_length) != 0) code = EXIT_FAILED;
done:
    free(output);
    free(input.data);
    free(config.data);
    return code;
}

/* build: JSON [POSTFIX] */
static int run_build(const struct host* x, char** operand, int count) {
    const char* postfix = count == 2 ? operand[1] : NULL;
    struct buffer json = {NULL, 0};
    uint8_t* output = NULL;
    int code = read_input(operand[0], &json);
    if (code != EXIT_OK) return code;
    /* Ask for the size first, then build again into a buffer of that size. */
    int written = 0;
    int status = x->build(json.data, json.length, postfix, NULL, 0, &written);
    if (status == X12TOOLS_BUFFER_TOO_SMALL) {
        code = EXIT_FAILED;
        if ((output = result_buffer(written)) == NULL) goto done;
        status = x->build(json.data, json.length, postfix, output, written, &written);
    }
    code = report(x, "build", status);
    if (code == EXIT_OK && write_all(output, (size_t)written) != 0) code = EXIT_FAILED;
done:
    free(output);
    free(json.data);
    return code;
}

/* split: MAP MODE CONFIG INPUT. Each part, then the final document, one per
 * line. The input stays alive until the split has ended: the library reads
 * it in place. */
static int run_split(const struct host* x, char** operand, int count) {
    (void)count;
    int mode = read_mode(operand[1]);
    if (mode == 0) return usage_error("MODE must be 1, 2 or 3");
    struct buffer config = {NULL, 0}, input = {NULL, 0};
    uint8_t* part = NULL;
    int code = set_map_from(x, operand[0]);
    if (code == EXIT_OK) code = read_input(operand[2], &config);
    if (code == EXIT_OK) code = read_input(operand[3], &input);
    if (code != EXIT_OK) goto done;
    int status = x->start_split(input.data, input.length, mode, config.data, config.length);
    if (status != X12TOOLS_OK) {
        code = report(x, "start_split", status);
        goto done;
    }
    for (;;) {
        int total = 0, json_length = 0;
        uint8_t is_last = 0;
        status = x->split(&total, &json_length, &is_last);
        if (status != X12TOOLS_OK) {
            code = report(x, "split", status);
            goto done;
        }
        free(part);
        code = EXIT_FAILED;
        if ((part = result_buffer(total)) == NULL) goto done;
        status = x->get_result(part, total);
        if (status != X12TOOLS_OK) {
            code = report(x, "get_result", status);
            goto done;
        }
        if (write_result(part, total, is_last ? json_length : 0) != 0) goto done;
        if (is_last) break;
    }
    code = report(x, "split", status);
done:
    free(part);
    free(input.data);
    free(config.data);
    return code;
}

/* A command: its name (NULL for the default, parse), how many operands it
 * takes after the name, and what runs it. */
struct command {
    const char* name;
    int min_operands, max_operands;
    int (*run)(const struct host* x, char** operand, int count);
};

static const struct command commands[] = {
    {"build", 1, 2, run_build},
    {"split", 4, 4, run_split},
    {NULL, 3, 4, run_parse},
};

/* ---- loading the library ------------------------------------------------ */

#define X12PARSE_TEXT(x) #x
#define X12PARSE_NUMBER_TEXT(x) X12PARSE_TEXT(x)
/* The SONAME of the library this program was built with. */
#define X12PARSE_SONAME "libx12tools.so." X12PARSE_NUMBER_TEXT(X12TOOLS_VERSION_MAJOR)

/* libx12tools.so in the folder of this program (a build tree) when it is
 * there, else the SONAME, which dlopen looks for as the loader does: in
 * LD_LIBRARY_PATH, the run path of the installed program (its lib folder),
 * the system's library folders. */
static const char* default_library(char* path, size_t size) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        char* slash = strrchr(self, '/');
        if (slash != NULL) {
            *slash = '\0';
            if (snprintf(path, size, "%s/libx12tools.so", self) < (int)size && access(path, F_OK) == 0)
                return path;
        }
    }
    return X12PARSE_SONAME;
}

static int load_library(const char* path, struct host* x) {
    x->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (x->handle == NULL) {
        fprintf(stderr, "x12parse: cannot load the library: %s\n", dlerror());
        return EXIT_FAILED;
    }
    struct {
        const char* name;
        void** slot;
    } exports[] = {
        {"parse", (void**)&x->parse},
        {"set_map", (void**)&x->set_map},
        {"get_error", (void**)&x->get_error},
        {"build", (void**)&x->build},
        {"start_split", (void**)&x->start_split},
        {"split", (void**)&x->split},
        {"get_result", (void**)&x->get_result},
        {"clear_cache", (void**)&x->clear_cache},
        {"init_logger", (void**)&x->init_logger},
        {"shutdown_logger", (void**)&x->shutdown_logger},
    };
    for (size_t i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
        *exports[i].slot = dlsym(x->handle, exports[i].name);
        if (*exports[i].slot == NULL) {
            fprintf(stderr, "x12parse: %s lacks the export %s\n", path, exports[i].name);
            dlclose(x->handle);
            return EXIT_FAILED;
        }
    }
    return EXIT_OK;
}

/* Opens the library's log at path with level 4, which writes every failure
 * line. EXIT_OK, or EXIT_FAILED with a message naming the file. */
static int open_log(const struct host* x, const char* path) {
    const int status = x->init_logger((const uint8_t*)path, (int)strlen(path), 4);
    if (status == X12TOOLS_OK) return EXIT_OK;
    fprintf(stderr, "x12parse: cannot open the log file %s\n", path);
    return report(x, "init_logger", status);
}

int main(int argc, char** argv) {
    const char* library = NULL;
    const char* log = NULL;
    int first = 1;
    /* Options come before the command and its operands; - alone is an operand. */
    while (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
        if (strcmp(argv[first], "--help") == 0 || strcmp(argv[first], "-h") == 0)
            return write_all(usage_text, sizeof usage_text - 1) == 0 ? EXIT_OK : EXIT_FAILED;
        if (strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        /* The options that take a path. */
        const char** path = strcmp(argv[first], "--library") == 0 ? &library
                          : strcmp(argv[first], "--log") == 0     ? &log
                                                                  : NULL;
        if (path != NULL) {
            if (first + 1 >= argc) {
                fprintf(stderr, "x12parse: %s needs a path\n", argv[first]);
                return usage_error(NULL);
            }
            *path = argv[first + 1];
            first += 2;
            continue;
        }
        fprintf(stderr, "x12parse: unknown option %s\n", argv[first]);
        return usage_error(NULL);
    }

    const struct command* command = &commands[sizeof commands / sizeof commands[0] - 1];
    for (size_t i = 0; first < argc && commands[i].name != NULL; ++i) {
        if (strcmp(argv[first], commands[i].name) == 0) {
            command = &commands[i];
            ++first;
            break;
        }
    }
    const int count = argc - first;
    if (count < command->min_operands || count > command->max_operands) return usage_error(NULL);

    char next_to_program[PATH_MAX];
    if (library == NULL) library = default_library(next_to_program, sizeof next_to_program);
    struct host x;
    if (load_library(library, &x) != EXIT_OK) return EXIT_FAILED;
    int code = log != NULL ? open_log(&x, log) : EXIT_OK;
    const int log_open = log != NULL && code == EXIT_OK;
    if (code == EXIT_OK) code = command->run(&x, argv + first, count);
    if (log_open) {
        /* The closing line; a log that cannot be closed is a failure. */
        const int status = x.shutdown_logger();
        if (status != X12TOOLS_OK && report(&x, "shutdown_logger", status) != EXIT_OK && code == EXIT_OK)
            code = EXIT_FAILED;
    }
    /* Leaves nothing behind in the library before it is unloaded. */
    x.clear_cache();
    dlclose(x.handle);
    return code;
}
