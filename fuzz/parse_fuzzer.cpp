// Fuzzes parse over the fixture templates, in every mode, and split rules
// taken from the input, with a merge interleaved between the split's steps.
//
// Input: one selector byte; in modes 2 and 3 a settings byte; with a split
// the rule (a depth byte, a lengths byte, then the segment id and the loop
// id); then the X12 bytes (so a mode-1 seed is the selector and a whole
// fixture).
//   selector bits 0-1: the mode (0 and 1: mode 1, 2: mode 2, 3: mode 3);
//   selector bit 2: split; bit 3: merge the input's mode-1 document between
//   the split's steps (with a split only);
//   settings bits 0-2: "snip_level" from kSnipLevels, bits 3-5: "max_errors"
//   from kMaxErrors (the first of each: left out), bit 6: "gen997", bit 7:
//   "gen_for_valid"; with nothing chosen the call has no configuration;
//   depth byte: "segment_depth", a signed byte;
//   lengths byte bits 0-2: the segment id's length, bits 3-5: the loop id's
//   length, bit 6: "loop_id" given (it may be empty).
//
// Promises checked besides no crash, leak or undefined behaviour:
//   - parse answers a status it documents, and a status-0 output is
//     well-formed JSON in which no object repeats a member name (in modes 2
//     and 3 both the data JSON and the validation-result JSON);
//   - modes 2 and 3: the data JSON is the document mode 1 writes; the
//     validation result counts its errors truly, sorts them by segment and
//     element, carries "ack" exactly in mode 3, and at SNIP level 1 (which
//     checks nothing) holds no error;
//   - mode 1: the engine's reader, run over the same bytes with its
//     placements kept, writes the same document, and every placed segment
//     reaches it once (SegmentCoverage.h);
//   - with a split, through start_split, split and get_result: start_split
//     answers 622 exactly for a blank segment id (and never 621), the split
//     ends, every part is one object, every part and the final document are
//     sound JSON, and every placed segment reaches a part or the document
//     once;
//   - with a merge interleaved: the merge and the split each hand out what
//     they hand out alone (the split's parts still pass the checks above,
//     and the merge gives the segments and the end a merge run alone gives).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "SegmentCoverage.h"
#include "x12/X12Reader.h"
#include "x12tools.h"

using namespace X12ToolsFuzzing;
using Rov::Uridodu::OperationMode;
using Rov::Uridodu::X12Reader;

namespace {

// The split rule an input chose.
struct SplitRule {
    std::string segment;
    int depth = 0;
    std::optional<std::string> loopId;
};

// Values a host may give, in range or not (out of range keeps the default).
constexpr std::optional<int> kSnipLevels[] = {std::nullopt, 1, 2, 3, 4, 0, 5, -1};
constexpr std::optional<int> kMaxErrors[] = {std::nullopt, 1, 2, 3, 10, 0, -1, 2147483647};

// The call configuration's "validate" and "ack" members that a settings
// byte chooses, and what they leave in force.
struct Settings {
    std::string members;  // comma-separated, empty when nothing is chosen
    int snipLevel = 2;    // the level the validation runs at
};

Settings SettingsOf(std::uint8_t byte) {
    Settings settings;
    std::string validate;
    const auto add = [](std::string& list, const std::string& member) {
        list += (list.empty() ? "" : ",") + member;
    };
    if (const auto level = kSnipLevels[byte & 7]) {
        add(validate, "\"snip_level\":" + std::to_string(*level));
        if (*level >= 1 && *level <= 4) settings.snipLevel = *level;
    }
    if (const auto most = kMaxErrors[(byte >> 3) & 7]) add(validate, "\"max_errors\":" + std::to_string(*most));
    if (!validate.empty()) add(settings.members, "\"validate\":{" + validate + "}");
    std::string ack;
    if (byte & 0x40) add(ack, "\"gen997\":true");
    if (byte & 0x80) add(ack, "\"gen_for_valid\":true");
    if (!ack.empty()) add(settings.members, "\"ack\":{" + ack + "}");
    return settings;
}

struct ReaderRun {
    std::string document;
    std::unique_ptr<SegmentCoverage> coverage;
};

// Through the engine's reader, keeping the placements. Nothing when the
// reader recorded a data error or failed.
std::optional<ReaderRun> ReadWithPlacements(std::string_view x12) {
    static const auto client = FixtureClient();
    ReaderRun run;
    try {
        X12Reader reader(x12, client, OperationMode::Json, nullptr);
        reader.ParseContext().SetKeepData(true);
        reader.ReadToEnd(true);
        const auto& errors = reader.ParseContext().Errors();
        if (errors && !errors->empty()) return std::nullopt;
        reader.Flush();
        run.document = std::string(reader.GetJson());
        const Rov::Uridodu::PlacedSegments none;
        const auto* placed = reader.ParseContext().Data();
        run.coverage = std::make_unique<SegmentCoverage>(*reader.ParseContext().Format(), placed ? *placed : none, x12);
        reader.Dispose();
    } catch (...) {
        // The export reports these as 501; the reader alone has nothing to check.
        return std::nullopt;
    }
    return run;
}

// The call configuration of a split: the rule, then further members
// (settings: comma-separated, or empty).
std::string SplitConfiguration(const SplitRule& rule, const std::string& settings) {
    std::string config = R"({"split":{"segment_id":)" + JsonString(rule.segment) +
                         R"(,"segment_depth":)" + std::to_string(rule.depth);
    if (rule.loopId) config += R"(,"loop_id":)" + JsonString(*rule.loopId);
    config += "}";
    if (!settings.empty()) config += "," + settings;
    return config + "}";
}

// Takes the split rule from the front of the input; nothing when the input
// is too short for it.
std::optional<SplitRule> TakeSplitRule(std::string_view& input) {
    if (input.size() < 2) return std::nullopt;
    SplitRule rule;
    rule.depth = static_cast<signed char>(input[0]);
    const auto lengths = static_cast<std::uint8_t>(input[1]);
    const std::size_t segmentLength = lengths & 7;
    const std::size_t loopLength = (lengths >> 3) & 7;
    const bool loopGiven = lengths & 0x40;
    input.remove_prefix(2);
    if (input.size() < segmentLength + (loopGiven ? loopLength : 0)) return std::nullopt;
    rule.segment = input.substr(0, segmentLength);
    input.remove_prefix(segmentLength);
    if (loopGiven) {
        rule.loopId = input.substr(0, loopLength);
        input.remove_prefix(loopLength);
    }
    return rule;
}

// Every non-empty segment the reader cuts from the input.
std::size_t CountSegments(std::string_view x12) {
    std::size_t count = 0;
    try {
        X12Reader cutter(x12);
        while (auto segment = cutter.ReadSegment())
            if (!segment->empty()) ++count;
    } catch (...) {
    }
    return count;
}

void CheckCoverage(SegmentCoverage& coverage, const std::vector<std::string>& texts, const char* what) {
    for (const std::string& text : texts)
        if (auto problem = coverage.Add(text)) Broken(std::string(what) + ": " + *problem);
    if (auto problem = coverage.Problem()) Broken(std::string(what) + ": " + *problem);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetFixtureMap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::string_view input = AsText(data, size);
    const auto selector = static_cast<std::uint8_t>(input[0]);
    input.remove_prefix(1);
    static constexpr int kModes[] = {X12TOOLS_MODE_PARSE, X12TOOLS_MODE_PARSE, X12TOOLS_MODE_VALIDATE,
                                     X12TOOLS_MODE_ACKNOWLEDGE};
    const int mode = kModes[selector & 3];
    const bool validating = mode != X12TOOLS_MODE_PARSE;
    Settings settings;
    if (validating) {
        if (input.size() < 2) return 0;
        settings = SettingsOf(static_cast<std::uint8_t>(input[0]));
        input.remove_prefix(1);
    }
    std::optional<SplitRule> rule;
    if (selector & 4) {
        rule = TakeSplitRule(input);
        if (!rule || input.empty()) return 0;
    }
    const bool interleaveMerge = rule && (selector & 8);
    const std::string_view x12 = input;
    const std::string config = settings.members.empty() ? std::string() : "{" + settings.members + "}";

    const ParseOutput out = ParseThroughExport(x12, mode, config);
    Require(IsDocumentedParseStatus(out.status), "parse answered the undocumented status " + std::to_string(out.status));
    if (out.status == X12TOOLS_OK) {
        const std::string_view document = CheckParseOutput(out, mode, settings.snipLevel);
        if (validating) {
            // Validating changes nothing of the document; the mode-1 runs
            // hold that document to the placements.
            const ParseOutput plain = ParseThroughExport(x12, X12TOOLS_MODE_PARSE);
            Require(plain.status == X12TOOLS_OK && plain.bytes == document,
                    "the data JSON of mode " + std::to_string(mode) + " is not the document of mode 1");
        }
    }
    if (validating && !rule) return 0;

    const std::optional<ReaderRun> run = ReadWithPlacements(x12);
    if (!rule) {
        Require(run.has_value() == (out.status == X12TOOLS_OK),
                "the export and the reader disagree on whether the input parses");
        if (!run) return 0;
        Require(run->document == out.bytes, "the export and the reader wrote different documents");
        Require(CountSegments(x12) == run->coverage->PlacedCount(), "a segment was neither placed nor refused");
        CheckCoverage(*run->coverage, {run->document}, "mode 1");
        return 0;
    }

    // The merge runs over the mode-1 document: first alone, then between
    // the split's steps (each step's result taken before the next call, as
    // the two share the pending result).
    std::optional<MergeSteps> alone;
    std::optional<MergeSteps> interleaved;
    const auto dropFailedMerge = [](const MergeSteps& merge) {
        if (!merge.Failed()) return;
        Require(X12Functions::ClearCache() == X12TOOLS_OK, "clear_cache failed");
        SetFixtureMap();
    };
    if (interleaveMerge && run) {
        alone.emplace(run->document);
        alone->RunToEnd();
        dropFailedMerge(*alone);
        interleaved.emplace(run->document);
    }
    const auto mergeStep = [&interleaved] {
        if (interleaved) interleaved->Step();
    };

    const SplitOutcome split =
        SplitThroughExports(x12, mode, SplitConfiguration(*rule, settings.members), settings.snipLevel, mergeStep);
    Require(split.started != X12TOOLS_CONFIG_INVALID, "start_split refused a configuration with a split rule");
    if (rule->segment.empty())
        Require(split.started == X12TOOLS_SPLIT_SEGMENT_BLANK || split.started == X12TOOLS_UNEXPECTED_ERROR,
                "start_split took a blank segment id");
    else
        Require(split.started != X12TOOLS_SPLIT_SEGMENT_BLANK,
                "start_split answered 622 for the segment id " + rule->segment);
    if (interleaved) {
        if (split.failed) {
            // The failed split was dropped with clear_cache, and the merge with it.
        } else {
            interleaved->RunToEnd();
            dropFailedMerge(*interleaved);
            Require(interleaved->EndedCleanly() == alone->EndedCleanly() &&
                        interleaved->Segments() == alone->Segments(),
                    "a merge between the split's steps handed out other segments than alone");
        }
    }
    if (run && split.started == X12TOOLS_OK && !split.failed) CheckCoverage(*run->coverage, split.texts, "split");
    return 0;
}
