// Fuzzes the JSON-to-X12 writer through build and through start_merge,
// merge and get_result, over any bytes as the parsed-interchange JSON.
//
// Promises checked besides no crash, leak or undefined behaviour: both
// answer statuses they document, and they agree. build with a postfix is
// build without it, the postfix after each segment; merge hands out the
// same segments one by one (leading white space removed), and ends cleanly
// exactly when build succeeds. A merge that fails must not leave half a
// document looking like a whole one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "x12tools.h"

using namespace X12ToolsFuzzing;

namespace {

// A postfix no value holds: raw control characters cannot stand in a JSON
// string, so only a deliberate escape of all seven could produce it.
constexpr char kMarker[] = "\x01\x02\x03\x04\x05\x06\x07";

struct Built {
    int status = -1;
    std::string text;
};

Built Build(const std::uint8_t* data, std::size_t size, const char* postfix) {
    Built b;
    int written = -1;
    b.status = X12Functions::Build(data, static_cast<int>(size), postfix, nullptr, 0, &written);
    if (b.status != X12TOOLS_BUFFER_TOO_SMALL) {
        Require(b.status == X12TOOLS_UNEXPECTED_ERROR || b.status == X12TOOLS_NO_RESULT,
                "build answered the status " + std::to_string(b.status) + " to an empty output buffer");
        return b;
    }
    Require(written > 0, "build asked for a buffer of " + std::to_string(written) + " bytes");
    b.text.assign(static_cast<std::size_t>(written), '\0');
    b.status = X12Functions::Build(data, static_cast<int>(size), postfix, reinterpret_cast<std::uint8_t*>(b.text.data()),
                                   written, &written);
    Require(b.status == X12TOOLS_OK, "build answered " + std::to_string(b.status) + " on the second call");
    Require(written == static_cast<int>(b.text.size()), "build wrote another size than it asked for");
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    const Built plain = Build(data, size, nullptr);
    const Built marked = Build(data, size, kMarker);
    Require(plain.status == marked.status, "a postfix changed build's status");
    MergeSteps merged(AsText(data, size));
    merged.RunToEnd();
    // A failed merge stays open over the caller's bytes: drop it.
    if (merged.Failed()) Require(X12Functions::ClearCache() == X12TOOLS_OK, "clear_cache failed");

    if (plain.status != X12TOOLS_OK) {
        Require(!merged.EndedCleanly() || merged.Segments().empty(),
                "merge handed out a whole document where build answered " + std::to_string(plain.status));
        return 0;
    }
    // The marked text, cut at each postfix, gives build's segments.
    std::vector<std::string_view> pieces;
    std::string joined;
    std::string_view rest = marked.text;
    const std::string_view marker = kMarker;
    for (std::size_t at; (at = rest.find(marker)) != std::string_view::npos; rest.remove_prefix(at + marker.size())) {
        pieces.push_back(rest.substr(0, at));
        joined.append(rest.substr(0, at));
    }
    Require(rest.empty(), "build's text does not end with its postfix");
    Require(joined == plain.text, "build with a postfix is not build without it plus the postfix");
    Require(merged.EndedCleanly(), "merge failed where build succeeded");
    Require(merged.Segments().size() == pieces.size(), "merge gave " + std::to_string(merged.Segments().size()) +
                                                         " segments where build wrote " +
                                                         std::to_string(pieces.size()));
    for (std::size_t i = 0; i < pieces.size(); ++i)
        Require(pieces[i].ends_with(merged.Segments()[i]), "merge's segment " + std::to_string(i + 1) +
                                                             " differs from build's: " + merged.Segments()[i]);
    return 0;
}
