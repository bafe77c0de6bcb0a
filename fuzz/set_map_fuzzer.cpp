// Fuzzes set_map with any bytes as the templates-map document.
//
// Promises checked besides no crash, leak or undefined behaviour: set_map
// answers 0, 501 or 613; 613 exactly for the JSON value null; never 0 for
// a document that a strict JSON reader refuses; and a refused document
// leaves the map before it in place. The map is only read here, never used:
// a fuzzed map could name any file or ask the format web service.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "x12tools.h"

using namespace X12ToolsFuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    const auto before = X12Functions::ModelClient();
    const int status = X12Functions::SetMap(data, static_cast<int>(size));
    RequireDocumentVerdict("set_map", status, AsText(data, size), X12TOOLS_MAP_INVALID);
    if (status == X12TOOLS_OK) {
        Require(X12Functions::ModelClient() != nullptr && X12Functions::ModelClient() != before,
                "set_map answered 0 but stored no new map");
    } else {
        Require(X12Functions::ModelClient() == before, "a refused map replaced the one before it");
    }
    return 0;
}
