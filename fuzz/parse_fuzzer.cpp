// Fuzzes parse over the fixture templates, in every mode, and the split
// rules of the JSON writer.
//
// Input: one selector byte, in modes 2 and 3 a settings byte, then the X12
// bytes (so a mode-1 seed is the selector and a whole fixture).
//   selector bits 0-1: the mode (0 and 1: mode 1, 2: mode 2, 3: mode 3);
//   selector bits 2-5: a split rule from kSplitRules (0: none);
//   settings bits 0-2: "snip_level" from kSnipLevels, bits 3-5: "max_errors"
//   from kMaxErrors (the first of each: left out), bit 6: "gen997", bit 7:
//   "gen_for_valid"; with nothing chosen the call has no configuration.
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
//     reaches it except repeats dropped by design (SegmentCoverage.h);
//   - with a split rule, through start_split, split and get_result: the
//     split ends, every part is one object, every part and the final
//     document are sound JSON, and every placed segment reaches a part or
//     the document except repeats dropped by design.
#include <rapidjson/document.h>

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
#include "x12/ErrorsList.h"
#include "x12/X12Reader.h"
#include "x12tools.h"

using namespace X12ToolsFuzzing;
using Rov::Uridodu::OperationMode;
using Rov::Uridodu::X12Reader;

namespace {

struct SplitRule {
    const char* segment;
    int depth;
    const char* loopId;
};

// Rules over the fixture templates: transaction sets, loops at each depth
// (the 850 item loop lies at the top level), a loop id that matches and one
// that does not, a segment that starts no loop, and a depth that fits nothing.
constexpr SplitRule kSplitRules[] = {
    {nullptr, 0, nullptr}, {"ST", 0, nullptr}, {"N1", 1, nullptr},  {"N1", 1, "N1"},   {"N1", 3, nullptr},
    {"HL", 1, nullptr},    {"HL", 2, nullptr}, {"HL", 3, "HL"},      {"PO1", 1, nullptr}, {"PID", 2, nullptr},
    {"REF", 0, nullptr},   {"N1", 1, "XX"},    {"ST", 5, nullptr},   {"HL", 2, "HL"},   {"SE", 0, nullptr},
    {"N3", 1, nullptr},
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

// parse's statuses for an input its checks let through.
bool IsDocumentedStatus(int status) {
    switch (status) {
        case X12TOOLS_OK:
        case X12TOOLS_UNEXPECTED_ERROR:
        case X12TOOLS_PARSER_FAILED:
        case X12TOOLS_VALIDATION_FAILED:
        case X12TOOLS_VALIDATION_SERIALIZER_FAILED:
            return true;
        default:
            // The code of the first data error: one the catalogue knows.
            return status > 1 && status < 501 && Rov::Uridodu::ErrorsList::FindMessage(status) != nullptr;
    }
}

struct ParseOutput {
    int status = -1;
    std::string bytes;
    int jsonLength = 0;
};

// Through the export, as a host calls it. One call into a large buffer
// kept between runs (a template read per transaction set makes each parse
// dear, so the size query is only made when the buffer is too small).
// config: the call configuration, none when empty.
ParseOutput ParseThroughExport(std::string_view x12, int mode, const std::string& config = {}) {
    static std::string buffer(std::size_t(8) << 20, '\0');
    ParseOutput out;
    const auto* input = reinterpret_cast<const std::uint8_t*>(x12.data());
    const int length = static_cast<int>(x12.size());
    const auto* configBytes = config.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(config.data());
    int total = -1;
    int jsonLength = -1;
    for (int call = 0; call < 2; ++call) {
        out.status = X12Functions::Parse(input, length, mode, configBytes, static_cast<int>(config.size()),
                                         reinterpret_cast<std::uint8_t*>(buffer.data()),
                                         static_cast<int>(buffer.size()), &total, &jsonLength);
        if (out.status != X12TOOLS_BUFFER_TOO_SMALL) break;
        Require(call == 0 && total > static_cast<int>(buffer.size()), "parse asked again for more room");
        buffer.assign(static_cast<std::size_t>(total), '\0');
    }
    if (out.status != X12TOOLS_OK) return out;
    Require(total > 0 && total <= static_cast<int>(buffer.size()), "parse answered 0 with the size " + std::to_string(total));
    Require(jsonLength >= 0 && jsonLength <= total, "parse gave a data JSON length outside the output");
    Require(mode != X12TOOLS_MODE_PARSE || jsonLength == 0, "mode 1 gave a data JSON length");
    out.bytes.assign(buffer.data(), static_cast<std::size_t>(total));
    out.jsonLength = jsonLength;
    return out;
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

// settings: further members of the configuration, or empty.
std::string SplitConfiguration(const SplitRule& rule, const std::string& settings) {
    std::string config = std::string(R"({"split":{"segment_id":")") + rule.segment +
                         R"(","segment_depth":)" + std::to_string(rule.depth);
    if (rule.loopId) config += std::string(R"(,"loop_id":")") + rule.loopId + '"';
    config += "}";
    if (!settings.empty()) config += "," + settings;
    return config + "}";
}

// What a validation result promises besides sound JSON.
void CheckValidationResult(std::string_view json, int mode, int snipLevel, const char* what) {
    rapidjson::Document result;
    result.Parse(json.data(), json.size());
    const std::string where = what;
    Require(!result.HasParseError() && result.IsObject(), where + " is no object");
    Require(result.HasMember("errors") && result["errors"].IsArray(), where + " has no \"errors\" array");
    Require(result.HasMember("errors_count") && result["errors_count"].IsInt() &&
                result["errors_count"].GetInt() == static_cast<int>(result["errors"].Size()),
            where + ": \"errors_count\" is not the number of errors");
    Require(result.HasMember("data_count") && result["data_count"].IsInt() && result["data_count"].GetInt() >= 0,
            where + " has no \"data_count\"");
    Require(result.HasMember("ack") == (mode == X12TOOLS_MODE_ACKNOWLEDGE) &&
                (!result.HasMember("ack") || result["ack"].IsString()),
            where + ": \"ack\" is there exactly in mode 3");
    std::pair<int, int> previous{0, 0};
    for (const auto& error : result["errors"].GetArray()) {
        const std::pair<int, int> at{error["index"].GetInt(), error["element_index"].GetInt()};
        Require(at.first >= 1 && previous <= at, where + ": errors out of place or order");
        previous = at;
    }
    if (snipLevel == 1) Require(result["errors"].Empty(), where + ": SNIP level 1 checks nothing, yet found errors");
}

// split's statuses besides 0: the code of a data error, or a failure.
bool IsDocumentedSplitStatus(int status) {
    return status == X12TOOLS_UNEXPECTED_ERROR || status == X12TOOLS_PARSER_FAILED ||
           status == X12TOOLS_VALIDATION_FAILED || status == X12TOOLS_VALIDATION_SERIALIZER_FAILED ||
           (status > 1 && status < 501 && Rov::Uridodu::ErrorsList::FindMessage(status) != nullptr);
}

// Through the split exports, as a host splits. The texts handed out (parts,
// then the final document) when the split ran to its end without an error.
std::optional<std::vector<std::string>> SplitThroughExports(std::string_view x12, int mode, const SplitRule& rule,
                                                           const Settings& settings) {
    const std::string config = SplitConfiguration(rule, settings.members);
    const int started =
        X12Functions::StartSplit(reinterpret_cast<const std::uint8_t*>(x12.data()), static_cast<int>(x12.size()),
                                 mode, reinterpret_cast<const std::uint8_t*>(config.data()),
                                 static_cast<int>(config.size()));
    Require(started == X12TOOLS_OK || started == X12TOOLS_UNEXPECTED_ERROR,
            "start_split answered the undocumented status " + std::to_string(started));
    if (started != X12TOOLS_OK) return std::nullopt;
    std::vector<std::string> texts;
    // Every step but the last hands out a part holding at least one segment,
    // so a split that has not ended after one step per input byte never will.
    for (std::size_t step = 0; step <= x12.size() + 1; ++step) {
        int total = -1;
        int jsonLength = -1;
        std::uint8_t done = 2;
        const int status = X12Functions::Split(&total, &jsonLength, &done);
        if (status != X12TOOLS_OK) {
            Require(IsDocumentedSplitStatus(status), "split answered the undocumented status " + std::to_string(status));
            // A split that met an error answers it again and stays open,
            // reading the caller's bytes in place: drop it before they go.
            Require(X12Functions::Split(&total, &jsonLength, &done) == status, "a failed split answered otherwise");
            Require(X12Functions::ClearCache() == X12TOOLS_OK, "clear_cache failed");
            SetFixtureMap();
            return std::nullopt;
        }
        Require(total > 0 && done <= 1, "split answered 0 with the size " + std::to_string(total));
        std::string text(static_cast<std::size_t>(total), '\0');
        Require(X12Functions::GetResult(reinterpret_cast<std::uint8_t*>(text.data()), total) == X12TOOLS_OK,
                "get_result refused the size split announced");
        if (!done) {
            Require(jsonLength == 0, "a part before the last gave a data JSON length");
            RequireSoundJson(text, "a split part");
            Require(text.front() == '{' && text.back() == '}', "a split part is not one object: " + text.substr(0, 200));
            texts.push_back(std::move(text));
            continue;
        }
        Require(jsonLength >= 0 && jsonLength <= total, "the last part's data JSON length lies outside it");
        if (mode == X12TOOLS_MODE_PARSE) Require(jsonLength == 0, "mode 1 gave a data JSON length");
        const std::string_view whole = text;
        const std::string_view document = jsonLength > 0 ? whole.substr(0, static_cast<std::size_t>(jsonLength)) : whole;
        RequireSoundJson(document, "the document that remains after the split");
        if (jsonLength > 0) {
            RequireSoundJson(whole.substr(document.size()), "the split's validation-result JSON");
            CheckValidationResult(whole.substr(document.size()), mode, settings.snipLevel,
                                  "the split's validation result");
        }
        texts.emplace_back(document);
        int total2 = 0, jsonLength2 = 0;
        std::uint8_t done2 = 0;
        Require(X12Functions::Split(&total2, &jsonLength2, &done2) == X12TOOLS_SPLIT_NOT_STARTED,
                "a split that was done is still open");
        return texts;
    }
    Broken("the split did not end");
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
    const std::uint8_t selector = data[0];
    static constexpr int kModes[] = {X12TOOLS_MODE_PARSE, X12TOOLS_MODE_PARSE, X12TOOLS_MODE_VALIDATE,
                                     X12TOOLS_MODE_ACKNOWLEDGE};
    const int mode = kModes[selector & 3];
    const SplitRule& rule = kSplitRules[(selector >> 2) & 15];
    const bool validating = mode != X12TOOLS_MODE_PARSE;
    if (validating && size < 3) return 0;
    const Settings settings = validating ? SettingsOf(data[1]) : Settings{};
    const std::size_t skip = validating ? 2 : 1;
    const std::string_view x12 = AsText(data + skip, size - skip);
    const std::string config = settings.members.empty() ? std::string() : "{" + settings.members + "}";

    const ParseOutput out = ParseThroughExport(x12, mode, config);
    Require(IsDocumentedStatus(out.status), "parse answered the undocumented status " + std::to_string(out.status));
    if (out.status == X12TOOLS_OK) {
        if (mode == X12TOOLS_MODE_PARSE) {
            RequireSoundJson(out.bytes, "the data JSON");
        } else {
            const std::string_view all = out.bytes;
            const std::string_view document = all.substr(0, static_cast<std::size_t>(out.jsonLength));
            RequireSoundJson(document, "the data JSON");
            RequireSoundJson(all.substr(document.size()), "the validation-result JSON");
            CheckValidationResult(all.substr(document.size()), mode, settings.snipLevel, "the validation result");
            // Validating changes nothing of the document; the mode-1 runs
            // hold that document to the placements.
            const ParseOutput plain = ParseThroughExport(x12, X12TOOLS_MODE_PARSE);
            Require(plain.status == X12TOOLS_OK && plain.bytes == document,
                    "the data JSON of mode " + std::to_string(mode) + " is not the document of mode 1");
        }
    }
    if (validating && !rule.segment) return 0;

    const std::optional<ReaderRun> run = ReadWithPlacements(x12);
    if (!rule.segment) {
        Require(run.has_value() == (out.status == X12TOOLS_OK),
                "the export and the reader disagree on whether the input parses");
        if (!run) return 0;
        Require(run->document == out.bytes, "the export and the reader wrote different documents");
        Require(CountSegments(x12) == run->coverage->PlacedCount(), "a segment was neither placed nor refused");
        CheckCoverage(*run->coverage, {run->document}, "mode 1");
        return 0;
    }
    const std::optional<std::vector<std::string>> texts = SplitThroughExports(x12, mode, rule, settings);
    if (run && texts) CheckCoverage(*run->coverage, *texts, "split");
    return 0;
}
