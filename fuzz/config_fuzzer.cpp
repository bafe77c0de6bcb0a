// Fuzzes the call-configuration document through parse in every mode and
// through a split, over two fixed inputs: the mixed fixture, and the same
// with faults planted that only validation finds (a bad date and time, a
// code outside its list, a broken HL hierarchy, a wrong segment count and
// group control number), so that the "validate" settings (error limit, HL
// and count checks, regular expression, date and time formats) and the
// "ack" settings all meet errors to act on.
//
// Promises checked besides no crash, leak or undefined behaviour:
//   - parse in mode 1 (over the mixed fixture) answers 0, 501 or 621; 621
//     exactly for the JSON value null; 501 for a document a strict JSON
//     reader refuses; and a configuration that is taken changes nothing in
//     mode 1's output (the configuration tunes the validator, the
//     acknowledgment and the split, none of which mode 1 writes);
//   - parse in mode 2 (over the mixed fixture) and in mode 3 (over the
//     faulty one) refuses a configuration exactly as mode 1 does; for one it
//     takes, each answers 0 or 501, and on 0 its data JSON is
//     the document of mode 1 and its validation result counts its errors
//     truly, sorts them, carries "ack" exactly in mode 3 and at SNIP level 1
//     holds no error;
//   - start_split in mode 3 (over the faulty input) answers 0, 501, 621
//     (null, or no "split") or 622 (a blank segment id), takes no
//     configuration that parse refuses, and a split it starts ends, its
//     parts and document sound JSON and its validation result as above.
// The inputs parse, so a validating parse or a split step answers nothing
// but 0 or 501 (a failure such as a regular expression that runs away).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzSupport.h"
#include "interface/ParseConfig.h"
#include "x12/ValidateOptions.h"
#include "x12tools.h"

using namespace X12ToolsFuzzing;

namespace {

const std::string& Clean() {
    static const std::string input = ReadFixture("mixed_sample.x12");
    return input;
}

const std::string& Faulty() {
    static const std::string input = [] {
        std::string x12 = ReadFixture("mixed_sample.x12");
        constexpr std::pair<std::string_view, std::string_view> kFaults[] = {
            {"DTM*002*20261230~", "DTM*002*20261332~"},                  // month 13
            {"BSN*00*SHIP-77*20261216*1430~", "BSN*00*SHIP-77*20261216*2561~"},  // hour 25
            {"REF*DP*038~", "REF*Q9*038~"},                              // a code outside the list
            {"HL*4*2*I*0~", "HL*7*9*I*0~"},                              // out of sequence, no parent 9
            {"HL*6*5*I*0~", "HL*6*5*I*1~"},                              // children announced, none follow
            {"SE*26*1201~", "SE*25*1201~"},                              // a wrong segment count
            {"GE*1*12~", "GE*1*13~"},                                    // a wrong group control number
            {"N3*100 HARBOR WAY*DOCK 4~", "N3*100 HARBOR WAY*DOCK #4~"},  // a character a regex may refuse
        };
        for (const auto& [from, to] : kFaults) {
            const std::size_t at = x12.find(from);
            Require(at != std::string::npos, "the mixed fixture no longer holds " + std::string(from));
            x12.replace(at, from.size(), to);
        }
        return x12;
    }();
    return input;
}

// The data JSON of mode 1 for an input, without a configuration.
std::string Reference(const std::string& input) {
    const ParseOutput out = ParseThroughExport(input, X12TOOLS_MODE_PARSE);
    Require(out.status == X12TOOLS_OK, "a fixture input does not parse");
    return out.bytes;
}

const std::string& CleanReference() {
    static const std::string reference = Reference(Clean());
    return reference;
}

const std::string& FaultyReference() {
    static const std::string reference = Reference(Faulty());
    return reference;
}

// The SNIP level a configuration that parse took leaves in force.
int SnipLevelOf(std::string_view config) {
    int level = Rov::Uridodu::ValidateOptions{}.SNIPLevel;
    try {
        const auto read = Korvantis::X12::Tools::ParseConfig::Read(config);
        if (read && read->Validate && read->Validate->SnipLevel >= 1 && read->Validate->SnipLevel <= 4)
            level = read->Validate->SnipLevel;
    } catch (...) {
        Broken("a configuration that parse took does not read");
    }
    return level;
}

// parse in a validating mode with a configuration mode 1 took.
void CheckValidatingParse(const std::string& input, int mode, std::string_view config, int snipLevel,
                          const std::string& reference) {
    const ParseOutput out = ParseThroughExport(input, mode, config);
    Require(out.status == X12TOOLS_OK || out.status == X12TOOLS_UNEXPECTED_ERROR,
            "parse answered " + std::to_string(out.status) + " in mode " + std::to_string(mode) +
                " over an input that parses");
    if (out.status != X12TOOLS_OK) return;
    Require(CheckParseOutput(out, mode, snipLevel) == reference,
            "a configuration changed the data JSON of mode " + std::to_string(mode));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetFixtureMap();
    CleanReference();
    FaultyReference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    const std::string_view config = AsText(data, size);
    const ParseOutput plain = ParseThroughExport(Clean(), X12TOOLS_MODE_PARSE, config);
    RequireDocumentVerdict("parse", plain.status, config, X12TOOLS_CONFIG_INVALID);
    const int snipLevel =
        plain.status == X12TOOLS_OK ? SnipLevelOf(config) : Rov::Uridodu::ValidateOptions{}.SNIPLevel;
    if (plain.status == X12TOOLS_OK) {
        Require(plain.bytes == CleanReference(), "a configuration changed mode 1's document");
        CheckValidatingParse(Clean(), X12TOOLS_MODE_VALIDATE, config, snipLevel, CleanReference());
        CheckValidatingParse(Faulty(), X12TOOLS_MODE_ACKNOWLEDGE, config, snipLevel, FaultyReference());
    } else {
        // The configuration is read before the input, alike in every mode.
        for (const int mode : {X12TOOLS_MODE_VALIDATE, X12TOOLS_MODE_ACKNOWLEDGE})
            Require(ParseThroughExport(Faulty(), mode, config).status == plain.status,
                    "mode " + std::to_string(mode) + " judged a configuration otherwise than mode 1");
    }

    const SplitOutcome split = SplitThroughExports(Faulty(), X12TOOLS_MODE_ACKNOWLEDGE, config, snipLevel);
    if (TrimJsonSpace(config) == "null")
        Require(split.started == X12TOOLS_CONFIG_INVALID, "start_split took a null configuration");
    if (split.started == X12TOOLS_OK) Require(plain.status == X12TOOLS_OK, "start_split took what parse refused");
    Require(split.failed == 0 || split.failed == X12TOOLS_UNEXPECTED_ERROR,
            "split answered " + std::to_string(split.failed) + " over an input that parses");
    return 0;
}
