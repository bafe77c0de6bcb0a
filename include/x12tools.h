/*
 * x12tools: ASC X12 EDI parsing, validation, acknowledgments, splitting and
 * building, as a shared library with a plain C interface.
 *
 * Conventions shared by every function:
 *  - Byte buffers are a pointer plus an int length; input bytes need no NUL.
 *  - Text is UTF-8 (X12 input, JSON documents, the log path, postfix).
 *  - Results are raw bytes with a separate length, without a NUL; only
 *    get_error returns a NUL-terminated string.
 *  - Every function but get_error returns a status code (X12TOOLS_* below);
 *    get_error turns any code into its message.
 *  - A failed argument check returns at once and writes no out-value.
 *  - No function throws or ends the process; an unexpected failure returns
 *    X12TOOLS_UNEXPECTED_ERROR and is written to the log file if one is open
 *    (also when parse or split records it while reading, with the segment
 *    position).
 *  - Caller's-buffer protocol (parse, build): the needed size is always
 *    written to the size out-value; if it exceeds outputCapacity the function
 *    returns X12TOOLS_BUFFER_TOO_SMALL and leaves the buffer untouched. Query
 *    with output NULL and outputCapacity 0, then call again with a buffer.
 *  - Pending-result protocol (split, merge): the result stays in the library
 *    until get_result copies it out with exactly the announced size.
 *  - The buffers given to start_split and start_merge are read in place and
 *    must stay alive and unchanged until that split or merge has ended.
 *  - Unloading the library with dlclose frees all it owns (state, output
 *    memory, log file descriptor, HTTP client); no call is needed first, and
 *    no thread may be inside the library meanwhile. At process exit nothing
 *    is freed.
 *
 * Threads. Any thread may call any function. The library keeps one state per
 * process, shared by every caller that loads it: the templates map, one
 * split, one merge, the one pending result both hand out, and the log file.
 *  - parse, build, get_error and get_app_version keep nothing between calls
 *    and may run on any number of threads at once, beside any other call; a
 *    parse uses the templates map that was set when it started, so a set_map
 *    or clear_cache meanwhile does not disturb it.
 *  - set_map, get_result, clear_cache, init_logger and shutdown_logger take
 *    the state's one lock for their work, as start_split and start_merge do
 *    to store what they made.
 *  - The split is worked by one thread at a time: start_split, split, the
 *    get_result of its parts and clear_cache must not overlap one another.
 *    The same holds for the merge (start_merge, merge, get_result,
 *    clear_cache). A host that interleaves a split and a merge takes each
 *    pending result before the next step of the other, since they share it.
 *
 * Ownership. The caller owns every buffer it passes, input or output; the
 * library frees none of them and keeps no pointer to one after the call,
 * except the inputs of start_split and start_merge (see above). The one
 * thing the library hands over is the string get_error returns: allocated
 * with malloc on every call, freed by the caller with free. A split's part
 * or a merge's segment stays in the library until get_result copies it out.
 *
 * Sizes. Lengths and sizes are int, so every input buffer and every result
 * holds at most INT_MAX bytes (2 GiB less one); a call whose result would be
 * larger fails with X12TOOLS_UNEXPECTED_ERROR. The JSON of an input is larger
 * than its X12 text, so a large input is read with start_split and split,
 * which hand the JSON out part by part. An input of 2 GiB or more is cut by
 * the host between interchanges (after an IEA) and given to the library
 * piece by piece.
 */
#ifndef X12TOOLS_H
#define X12TOOLS_H

#include <stdint.h>

/* The release of this header and of the library it comes with. The major
 * number names the library's SONAME, libx12tools.so.MAJOR: it changes only
 * with a change that breaks hosts built against an earlier release. It is not
 * the interface version get_app_version answers (100). */
#define X12TOOLS_VERSION_MAJOR 1
#define X12TOOLS_VERSION_MINOR 0
#define X12TOOLS_VERSION_PATCH 0

#if defined(__GNUC__)
#define X12TOOLS_API __attribute__((visibility("default")))
#else
#define X12TOOLS_API
#endif

/* Status codes. */
#define X12TOOLS_OK 0
#define X12TOOLS_BUFFER_TOO_SMALL 1           /* needed size written to the size out-value */
#define X12TOOLS_UNEXPECTED_ERROR 501         /* a failure inside the library (see the log) */
#define X12TOOLS_SERVICE_UNREACHABLE 502      /* the format web service could not be used */
#define X12TOOLS_INPUT_INVALID 611            /* an input buffer is NULL or its length <= 0 */
#define X12TOOLS_LOGGER_FAILED 612            /* the log file cannot be opened, written or closed */
#define X12TOOLS_MAP_INVALID 613              /* the templates map is the JSON value null */
#define X12TOOLS_CAPACITY_NEGATIVE 614        /* outputCapacity < 0 */
#define X12TOOLS_MAP_NOT_SET 615              /* set_map has not succeeded yet */
#define X12TOOLS_MODE_INVALID 616             /* mode is not 1, 2 or 3 */
#define X12TOOLS_PARSER_FAILED 617            /* parsing produced no JSON */
#define X12TOOLS_VALIDATION_FAILED 618        /* validation produced no result */
#define X12TOOLS_VALIDATION_SERIALIZER_FAILED 619
#define X12TOOLS_CONFIG_INVALID 621           /* configuration is null (or lacks "split") */
#define X12TOOLS_SPLIT_SEGMENT_BLANK 622      /* the split rule's segment id is empty */
#define X12TOOLS_SPLIT_NOT_STARTED 623
#define X12TOOLS_NO_RESULT 624                /* nothing to hand out */
#define X12TOOLS_RESULT_SIZE_MISMATCH 625     /* get_result size differs from the pending length */
#define X12TOOLS_MERGE_NOT_STARTED 626
#define X12TOOLS_OUTPUT_NULL 627              /* an output pointer is NULL */
/* Any other status of parse or split is the code of the first error found in
 * the X12 data (11-51 element, 101-110 segment, 201-213 transaction set,
 * 301-306 group, 401-431 interchange). */

/* The largest format set a templates-map entry's file or the format web
 * service's answer may hold (64 MB); a format set for the largest transaction
 * set is well under 1 MB. */
#define X12TOOLS_MAX_FORMAT_SET_SIZE (64 * 1024 * 1024)

/* Modes of parse and start_split. */
#define X12TOOLS_MODE_PARSE 1                 /* data JSON */
#define X12TOOLS_MODE_VALIDATE 2              /* data JSON + validation-result JSON */
#define X12TOOLS_MODE_ACKNOWLEDGE 3           /* as 2, the result also holds the 999/997 and TA1 */

#ifdef __cplusplus
extern "C" {
#endif

/* Parses x12 into the data JSON (mode 1) followed directly by the
 * validation-result JSON (modes 2, 3). config (may be NULL) is the
 * call-configuration JSON. *total receives the bytes needed or written,
 * *jsonLength the data JSON's length (0 in mode 1). Caller owns every buffer.
 * Returns 0, 1, 501, 611, 614, 615, 616, 617, 618, 619, 621, 627 or the code
 * of the first data error. Needs set_map first. */
X12TOOLS_API int parse(const uint8_t* x12, int x12Length, int mode, const uint8_t* config, int configLength,
                       uint8_t* output, int outputCapacity, int* total, int* jsonLength);

/* Builds X12 text from parsed-interchange JSON; postfix (NUL-terminated
 * UTF-8, ill-formed bytes written as U+FFFD; may be NULL) follows each
 * segment. Each interchange is written with its own delimiters; a value that
 * holds one of them fails (501), and so do a delimiter the X12 reader
 * refuses (a letter or digit, say) and JSON that parse would not give back
 * as it stands (a number where text belongs, an item of an array outside a
 * segment that is no object, an object under "Model", an ISA that is no
 * object of strings, an envelope segment where parse never puts one, a
 * transaction set without SE before the next envelope segment, an ST
 * without ST01, ST02 or a version, ST, SE or GS in small letters, a tag
 * holding a control character or white space, a segment whose text ends in
 * CR or LF). A set left open at the end is a cut input and builds.
 * The counts SE01, GE01 and IEA01 are written as counted in the text
 * written (segments of the transaction set, its ST and SE included;
 * transaction sets of the group; groups of the interchange), whatever the
 * JSON holds there. *written receives the text's length.
 * Returns 0, 1, 501, 611, 614, 624 or 627. */
X12TOOLS_API int build(const uint8_t* json, int length, const char* postfix, uint8_t* output, int outputCapacity,
                       int* written);

/* Opens a split over x12 with the call configuration (its "split" section is
 * required). The library reads x12 in place until the split ends: keep it
 * alive and unchanged. Returns 0, 501, 611, 615, 616, 621 or 622. */
X12TOOLS_API int start_split(const uint8_t* x12, int x12Length, int mode, const uint8_t* config, int configLength);

/* Produces the next part as the pending result: *total is its length,
 * *jsonLength the offset of the validation-result JSON in the last part,
 * *done 1 on the last part. Returns 0, 501, 617, 618, 619, 623, 627 or the code
 * of the first data error. */
X12TOOLS_API int split(int* total, int* jsonLength, uint8_t* done);

/* Opens a merge (JSON to X12, one segment per merge call) over json, read in
 * place until the merge ends. The segments are those build writes, true
 * counts included. Returns 0, 501 or 611. */
X12TOOLS_API int start_merge(const uint8_t* json, int length);

/* Produces the next X12 segment as the pending result; *segmentLength 0 with
 * status 0 means the merge has ended. Returns 0, 501, 624, 626 or 627. */
X12TOOLS_API int merge(int* segmentLength);

/* Copies the pending result into buffer (size must equal its length) and
 * drops it. Returns 0, 501, 611, 624 or 625 (the result then stays pending). */
X12TOOLS_API int get_result(uint8_t* buffer, int size);

/* Returns the message of a status or error code as a new NUL-terminated UTF-8
 * string allocated with malloc; the caller frees it with free(). Unknown codes
 * give a text naming the support address. NULL only when memory is exhausted. */
X12TOOLS_API char* get_error(int errorCode);

/* Reads a templates-map JSON document and makes it the templates source of
 * the process; json is read only during the call. Returns 0, 501, 611 or 613.
 * The files the map names are read later, by parse, which returns 501 (with
 * the reason in the log) for an entry whose name or location holds a NUL
 * byte, a file that cannot be read, or a file of more than
 * X12TOOLS_MAX_FORMAT_SET_SIZE bytes; likewise for a successful answer of the
 * format web service whose body would pass that bound (reading stops there). */
X12TOOLS_API int set_map(const uint8_t* json, int length);

/* Returns the library to its initial state: drops the pending result, any
 * split, merge and templates map, closes the log file (no closing line) and
 * gives back the output memory a large parse leaves for the next one (of
 * which at most 64 MB stay resident between calls; the rest is handed back
 * lazily, so the system reclaims it whenever it needs memory).
 * Returns 0 or 501. */
X12TOOLS_API int clear_cache(void);

/* Opens (creating directories and file as needed) the UTF-8 log file at
 * path (UTF-8 bytes, no NUL) for appending; failures at level >= level are
 * logged, and also echoed on stderr when level <= 1. Replaces an open log.
 * Returns 0, 611 or 612. */
X12TOOLS_API int init_logger(const uint8_t* path, int pathLength, int level);

/* Writes the closing line, closes the log file, turns logging off.
 * Returns 0 or 612. */
X12TOOLS_API int shutdown_logger(void);

/* Writes the interface version (100) into *version. Returns 0 or 627. */
X12TOOLS_API int get_app_version(int* version);

#ifdef __cplusplus
}
#endif

/* Function pointer types for hosts that load the library with dlopen. */
typedef int (*x12tools_parse_fn)(const uint8_t*, int, int, const uint8_t*, int, uint8_t*, int, int*, int*);
typedef int (*x12tools_build_fn)(const uint8_t*, int, const char*, uint8_t*, int, int*);
typedef int (*x12tools_start_split_fn)(const uint8_t*, int, int, const uint8_t*, int);
typedef int (*x12tools_split_fn)(int*, int*, uint8_t*);
typedef int (*x12tools_start_merge_fn)(const uint8_t*, int);
typedef int (*x12tools_merge_fn)(int*);
typedef int (*x12tools_get_result_fn)(uint8_t*, int);
typedef char* (*x12tools_get_error_fn)(int);
typedef int (*x12tools_set_map_fn)(const uint8_t*, int);
typedef int (*x12tools_clear_cache_fn)(void);
typedef int (*x12tools_init_logger_fn)(const uint8_t*, int, int);
typedef int (*x12tools_shutdown_logger_fn)(void);
typedef int (*x12tools_get_app_version_fn)(int*);

#endif /* X12TOOLS_H */
