// The thirteen exported C functions. Each forwards to X12Functions.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int get_app_version(uint8_t*, int, int*) { return 501; }
