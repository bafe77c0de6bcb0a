// The exported C functions; each forwards to X12Functions, whose methods
// never let a failure escape.
#include "x12tools.h"

#include "interface/X12Functions.h"

using Korvantis::X12::Tools::X12Functions;

extern "C" {

int parse(const uint8_t* x12, int x12Length, int mode, const uint8_t* config, int configLength, uint8_t* output,
          int outputCapacity, int* total, int* jsonLength) {
    return X12Functions::Parse(x12, x12Length, mode, config, configLength, output, outputCapacity, total, jsonLength);
}

int build(const uint8_t* json, int length, const char* postfix, uint8_t* output, int outputCapacity, int* written) {
    return X12Functions::Build(json, length, postfix, output, outputCapacity, written);
}

int start_split(const uint8_t* x12, int x12Length, int mode, const uint8_t* config, int configLength) {
    return X12Functions::StartSplit(x12, x12Length, mode, config, configLength);
}

int split(int* total, int* jsonLength, uint8_t* done) { return X12Functions::Split(total, jsonLength, done); }

int start_merge(const uint8_t* json, int length) { return X12Functions::StartMerge(json, length); }

int merge(int* segmentLength) { return X12Functions::Merge(segmentLength); }

int get_result(uint8_t* buffer, int size) { return X12Functions::GetResult(buffer, size); }

char* get_error(int errorCode) { return X12Functions::GetErrorMessage(errorCode); }

int set_map(const uint8_t* json, int length) { return X12Functions::SetMap(json, length); }

int clear_cache(void) { return X12Functions::ClearCache(); }

int init_logger(const uint8_t* path, int pathLength, int level) {
    return X12Functions::InitLogger(path, pathLength, level);
}

int shutdown_logger(void) { return X12Functions::ShutdownLogger(); }

int get_app_version(int* version) { return X12Functions::GetAppVersion(version); }

}  // extern "C"

// Runs when the host unloads the library with dlclose, and when the process
// exits; X12Functions::Unload frees only in the first case.
__attribute__((destructor)) static void UnloadLibrary() { X12Functions::Unload(); }
