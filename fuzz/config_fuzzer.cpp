// Fuzzes the call-configuration document through parse, over a fixed
// fixture input.
//
// Promises checked besides no crash, leak or undefined behaviour: parse
// answers 0, 501 or 621; 621 exactly for the JSON value null; 501 for a
// document a strict JSON reader refuses; and a configuration that is taken
// changes nothing in mode 1's output (the configuration tunes the validator,
// the acknowledgment and the split, none of which mode 1 writes).
// start_split gets the same configuration: it answers 0, 501, 621 (null, or
// no "split") or 622 (a blank segment id), and a split it starts ends, each
// part sound JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "x12tools.h"

using namespace X12ToolsFuzzing;

namespace {

const std::string& Input() {
    static const std::string input = ReadFixture("mixed_sample.x12");
    return input;
}

int ParseWith(const std::uint8_t* config, int configLength, std::string& output) {
    const auto* x12 = reinterpret_cast<const std::uint8_t*>(Input().data());
    const int length = static_cast<int>(Input().size());
    int total = 0;
    int jsonLength = 0;
    output.assign(1 << 16, '\0');
    const int status = X12Functions::Parse(x12, length, X12TOOLS_MODE_PARSE, config, configLength,
                                           reinterpret_cast<std::uint8_t*>(output.data()),
                                           static_cast<int>(output.size()), &total, &jsonLength);
    Require(status != X12TOOLS_BUFFER_TOO_SMALL, "the fixture's document outgrew the harness's buffer");
    output.resize(status == X12TOOLS_OK ? static_cast<std::size_t>(total) : 0);
    return status;
}

const std::string& Reference() {
    static const std::string reference = [] {
        std::string output;
        Require(ParseWith(nullptr, 0, output) == X12TOOLS_OK, "the fixture input does not parse");
        return output;
    }();
    return reference;
}

void SplitWith(const std::uint8_t* config, std::size_t size) {
    const int started = X12Functions::StartSplit(reinterpret_cast<const std::uint8_t*>(Input().data()),
                                                 static_cast<int>(Input().size()), X12TOOLS_MODE_PARSE, config,
                                                 static_cast<int>(size));
    Require(started == X12TOOLS_OK || started == X12TOOLS_UNEXPECTED_ERROR || started == X12TOOLS_CONFIG_INVALID ||
                started == X12TOOLS_SPLIT_SEGMENT_BLANK,
            "start_split answered the undocumented status " + std::to_string(started));
    if (TrimJsonSpace(AsText(config, size)) == "null")
        Require(started == X12TOOLS_CONFIG_INVALID, "start_split took a null configuration");
    if (started != X12TOOLS_OK) return;
    // Each part holds at least one of the input's segments.
    for (std::size_t step = 0; step <= Input().size() + 1; ++step) {
        int total = 0;
        int jsonLength = 0;
        std::uint8_t done = 0;
        const int status = X12Functions::Split(&total, &jsonLength, &done);
        // The fixture input holds no error, so every step hands out a part.
        Require(status == X12TOOLS_OK, "split answered " + std::to_string(status) + " over the fixture input");
        std::string part(static_cast<std::size_t>(total), '\0');
        Require(X12Functions::GetResult(reinterpret_cast<std::uint8_t*>(part.data()), total) == X12TOOLS_OK,
                "get_result refused the size split announced");
        RequireSoundJson(part, done ? "the document that remains after the split" : "a split part");
        if (done) return;
    }
    Broken("the split did not end");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetFixtureMap();
    Reference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    std::string output;
    const int status = ParseWith(data, static_cast<int>(size), output);
    RequireDocumentVerdict("parse", status, AsText(data, size), X12TOOLS_CONFIG_INVALID);
    if (status == X12TOOLS_OK) Require(output == Reference(), "a configuration changed mode 1's document");
    SplitWith(data, size);
    return 0;
}
