#pragma once
// What the fuzzing harnesses share: the fixture templates, the way a harness
// reports a broken promise, the checks every handed-out JSON text must pass,
// and parse, split and merge driven through the exports as a host drives them.
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FixtureMap.h"
#include "JsonChecks.h"
#include "formats/IModelClient.h"
#include "formats/ModelClientMap.h"
#include "formats/TemplateResolverContext.h"
#include "interface/X12Functions.h"
#include "x12/ErrorsList.h"
#include "x12tools.h"

namespace X12ToolsFuzzing {

using Korvantis::X12::Tools::X12Functions;

// A promise the library broke: libFuzzer keeps the input that led here.
[[noreturn]] inline void Broken(const std::string& what) {
    std::fprintf(stderr, "\n*** broken promise: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const std::string& what) {
    if (!holds) Broken(what);
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in) Broken("the fixture " + name + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture map made the process's templates map, as a host does once.
inline void SetFixtureMap() {
    const std::string map = FixtureMap();
    Require(X12Functions::SetMap(reinterpret_cast<const std::uint8_t*>(map.data()), static_cast<int>(map.size())) ==
                0,
            "the fixture templates map was refused");
}

// The same map as a templates client of its own, for harnesses that drive
// the engine's reader directly.
inline std::shared_ptr<const Rov::Uridodu::IModelClient> FixtureClient() {
    const std::string map = FixtureMap();
    auto resolver = Rov::Uridodu::TemplateResolverContext::Default().ReadTemplateResolver(
        {reinterpret_cast<const std::uint8_t*>(map.data()), map.size()});
    if (!resolver) Broken("the fixture templates map reads as null");
    return std::make_shared<Rov::Uridodu::ModelClientMap>(std::move(*resolver));
}

// A JSON text the library hands out: well-formed, no member name repeated.
inline void RequireSoundJson(std::string_view json, const std::string& what) {
    if (auto problem = X12ToolsTesting::JsonProblem(json))
        Broken(what + ": " + *problem + "\n" + std::string(json.substr(0, 4096)));
}

// How an independent strict reader (RapidJSON, UTF-8 not validated, since
// the library's readers skip unknown strings unread) judges a JSON document
// a caller hands in. Unknown when a number is merely too big for RapidJSON:
// JSON itself sets no limit there.
enum class Syntax { WellFormed, Malformed, Unknown };

inline Syntax JudgeSyntax(std::string_view json) {
    rapidjson::MemoryStream stream(json.data(), json.size());
    rapidjson::BaseReaderHandler<> ignore;
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, ignore);
    if (!result.IsError()) return Syntax::WellFormed;
    return result.Code() == rapidjson::kParseErrorNumberTooBig ? Syntax::Unknown : Syntax::Malformed;
}

// The text between the JSON white space at both ends.
inline std::string_view TrimJsonSpace(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// What an export that reads a caller's JSON document answers for it: 0 when
// it took the document, 501 when it refused it, nullStatus exactly when the
// document is the JSON value null; never 0 for a document that a strict
// reader refuses.
inline void RequireDocumentVerdict(const char* what, int status, std::string_view document, int nullStatus) {
    const std::string call = what;
    Require(status == X12TOOLS_OK || status == X12TOOLS_UNEXPECTED_ERROR || status == nullStatus,
            call + " answered the undocumented status " + std::to_string(status));
    const bool isNull = TrimJsonSpace(document) == "null";
    Require((status == nullStatus) == isNull, call + " answered " + std::to_string(status) + " for a document that is " +
                                                  (isNull ? "" : "not ") + "null");
    if (status == X12TOOLS_OK) Require(JudgeSyntax(document) != Syntax::Malformed, call + " took a malformed document");
}

// parse's statuses for an input its checks let through.
inline bool IsDocumentedParseStatus(int status) {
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

// split's statuses besides 0: the code of a data error, or a failure.
inline bool IsDocumentedSplitStatus(int status) {
    return status != X12TOOLS_OK && status != X12TOOLS_BUFFER_TOO_SMALL && IsDocumentedParseStatus(status);
}

// A JSON string holding the text (control characters, quotes and
// backslashes escaped; other bytes as they are).
inline std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            json += "\\u00";
            json += kHex[byte >> 4];
            json += kHex[byte & 15];
        } else {
            json += c;
        }
    }
    return json + '"';
}

struct ParseOutput {
    int status = -1;
    std::string bytes;   // the whole output, when the status is 0
    int jsonLength = 0;  // modes 2 and 3: the data JSON's length

    // Modes 2 and 3: the two JSON texts of the output.
    std::string_view DataJson() const { return std::string_view(bytes).substr(0, static_cast<std::size_t>(jsonLength)); }
    std::string_view ValidationJson() const { return std::string_view(bytes).substr(static_cast<std::size_t>(jsonLength)); }
};

// Through the export, as a host calls it. One call into a large buffer
// kept between runs (a template read per transaction set makes each parse
// dear, so the size query is only made when the buffer is too small).
// config: the call configuration, none when empty.
inline ParseOutput ParseThroughExport(std::string_view x12, int mode, std::string_view config = {}) {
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

// What a validation result promises besides sound JSON: its count is true,
// its errors are sorted by segment and element, "ack" is there exactly in
// mode 3, and SNIP level 1 (which checks nothing) finds no error.
inline void CheckValidationResult(std::string_view json, int mode, int snipLevel, const std::string& what) {
    RequireSoundJson(json, what);
    rapidjson::Document result;
    result.Parse(json.data(), json.size());
    Require(!result.HasParseError() && result.IsObject(), what + " is no object");
    Require(result.HasMember("errors") && result["errors"].IsArray(), what + " has no \"errors\" array");
    Require(result.HasMember("errors_count") && result["errors_count"].IsInt() &&
                result["errors_count"].GetInt() == static_cast<int>(result["errors"].Size()),
            what + ": \"errors_count\" is not the number of errors");
    Require(result.HasMember("data_count") && result["data_count"].IsInt() && result["data_count"].GetInt() >= 0,
            what + " has no \"data_count\"");
    Require(result.HasMember("ack") == (mode == X12TOOLS_MODE_ACKNOWLEDGE) &&
                (!result.HasMember("ack") || result["ack"].IsString()),
            what + ": \"ack\" is there exactly in mode 3");
    std::pair<int, int> previous{0, 0};
    for (const auto& error : result["errors"].GetArray()) {
        const std::pair<int, int> at{error["index"].GetInt(), error["element_index"].GetInt()};
        Require(at.first >= 1 && previous <= at, what + ": errors out of place or order");
        previous = at;
    }
    if (snipLevel == 1) Require(result["errors"].Empty(), what + ": SNIP level 1 checks nothing, yet found errors");
}

// What a status-0 output of parse promises: sound JSON, and in modes 2 and
// 3 a validation result true to its promises after the data JSON. Answers
// the data JSON.
inline std::string_view CheckParseOutput(const ParseOutput& out, int mode, int snipLevel) {
    if (mode == X12TOOLS_MODE_PARSE) {
        RequireSoundJson(out.bytes, "the data JSON");
        return out.bytes;
    }
    RequireSoundJson(out.DataJson(), "the data JSON");
    CheckValidationResult(out.ValidationJson(), mode, snipLevel, "the validation result");
    return out.DataJson();
}

struct SplitOutcome {
    int started = -1;                // start_split's status
    int failed = 0;                  // the status of the step that failed, 0 when none did
    std::vector<std::string> texts;  // the parts handed out, then the document that remained
};

// Through the split exports, as a host splits, over the fixture templates.
// betweenSteps runs after each step that handed out a text, as a host may
// call other exports between the steps. Checked: start_split answers a
// status it documents; the split ends; every step answers 0 or a status
// split documents, and a failed split answers the same again; every part is
// one object; every part and the final document are sound JSON; in modes 2
// and 3 the validation result after the document keeps its promises
// (snipLevel: the level the configuration leaves in force). A failed split
// stays open over the caller's bytes, so it is dropped with clear_cache (and
// the fixture map set again), which also drops a merge in progress.
inline SplitOutcome SplitThroughExports(std::string_view x12, int mode, std::string_view config, int snipLevel,
                                        const std::function<void()>& betweenSteps = {}) {
    SplitOutcome outcome;
    outcome.started = X12Functions::StartSplit(
        reinterpret_cast<const std::uint8_t*>(x12.data()), static_cast<int>(x12.size()), mode,
        reinterpret_cast<const std::uint8_t*>(config.data()), static_cast<int>(config.size()));
    Require(outcome.started == X12TOOLS_OK || outcome.started == X12TOOLS_UNEXPECTED_ERROR ||
                outcome.started == X12TOOLS_CONFIG_INVALID || outcome.started == X12TOOLS_SPLIT_SEGMENT_BLANK,
            "start_split answered the undocumented status " + std::to_string(outcome.started));
    if (outcome.started != X12TOOLS_OK) return outcome;
    // Every step but the last hands out a part holding at least one segment,
    // so a split that has not ended after one step per input byte never will.
    for (std::size_t step = 0; step <= x12.size() + 1; ++step) {
        int total = -1;
        int jsonLength = -1;
        std::uint8_t done = 2;
        const int status = X12Functions::Split(&total, &jsonLength, &done);
        if (status != X12TOOLS_OK) {
            Require(IsDocumentedSplitStatus(status), "split answered the undocumented status " + std::to_string(status));
            Require(X12Functions::Split(&total, &jsonLength, &done) == status, "a failed split answered otherwise");
            Require(X12Functions::ClearCache() == X12TOOLS_OK, "clear_cache failed");
            SetFixtureMap();
            outcome.failed = status;
            return outcome;
        }
        Require(total > 0 && done <= 1, "split answered 0 with the size " + std::to_string(total));
        std::string text(static_cast<std::size_t>(total), '\0');
        Require(X12Functions::GetResult(reinterpret_cast<std::uint8_t*>(text.data()), total) == X12TOOLS_OK,
                "get_result refused the size split announced");
        if (!done) {
            Require(jsonLength == 0, "a part before the last gave a data JSON length");
            RequireSoundJson(text, "a split part");
            Require(text.front() == '{' && text.back() == '}', "a split part is not one object: " + text.substr(0, 200));
            outcome.texts.push_back(std::move(text));
            if (betweenSteps) betweenSteps();
            continue;
        }
        Require(jsonLength >= 0 && jsonLength <= total, "the last part's data JSON length lies outside it");
        if (mode == X12TOOLS_MODE_PARSE) Require(jsonLength == 0, "mode 1 gave a data JSON length");
        const std::string_view whole = text;
        const std::string_view document = jsonLength > 0 ? whole.substr(0, static_cast<std::size_t>(jsonLength)) : whole;
        RequireSoundJson(document, "the document that remains after the split");
        if (jsonLength > 0)
            CheckValidationResult(whole.substr(document.size()), mode, snipLevel, "the split's validation result");
        outcome.texts.emplace_back(document);
        int total2 = 0, jsonLength2 = 0;
        std::uint8_t done2 = 0;
        Require(X12Functions::Split(&total2, &jsonLength2, &done2) == X12TOOLS_SPLIT_NOT_STARTED,
                "a split that was done is still open");
        if (betweenSteps) betweenSteps();
        return outcome;
    }
    Broken("the split did not end");
}

// A merge through start_merge, merge and get_result, one step at a time so
// that a harness can interleave it with other calls. Checked: the statuses
// are documented, every segment handed out is as long as announced, and the
// merge ends. The caller keeps the document's bytes alive while the merge is
// open; one that failed stays open (Failed()) until the caller drops it with
// clear_cache.
class MergeSteps {
public:
    explicit MergeSteps(std::string_view json) : _stepsLeft(json.size() + 1) {
        const int started =
            X12Functions::StartMerge(reinterpret_cast<const std::uint8_t*>(json.data()), static_cast<int>(json.size()));
        Require(started == X12TOOLS_OK || started == X12TOOLS_UNEXPECTED_ERROR,
                "start_merge answered the undocumented status " + std::to_string(started));
        _ended = started != X12TOOLS_OK;
    }

    // One step; false once the merge has ended.
    bool Step() {
        if (_ended) return false;
        // Every step but the last hands out a segment read from at least one
        // byte of the document, so a merge longer than that never ends.
        if (_stepsLeft-- == 0) Broken("the merge did not end");
        int length = -1;
        const int status = X12Functions::Merge(&length);
        if (status != X12TOOLS_OK) {
            Require(status == X12TOOLS_UNEXPECTED_ERROR || status == X12TOOLS_NO_RESULT,
                    "merge answered the undocumented status " + std::to_string(status));
            _ended = _failed = true;
            return false;
        }
        if (length == 0) {
            _ended = _endedCleanly = true;
            return false;
        }
        Require(length > 0, "merge answered 0 with the length " + std::to_string(length));
        std::string segment(static_cast<std::size_t>(length), '\0');
        Require(X12Functions::GetResult(reinterpret_cast<std::uint8_t*>(segment.data()), length) == X12TOOLS_OK,
                "get_result refused the length merge announced");
        _segments.push_back(std::move(segment));
        return true;
    }

    void RunToEnd() {
        while (Step()) {
        }
    }

    bool EndedCleanly() const { return _endedCleanly; }
    bool Failed() const { return _failed; }
    const std::vector<std::string>& Segments() const { return _segments; }

private:
    std::size_t _stepsLeft;
    bool _ended = false;
    bool _endedCleanly = false;
    bool _failed = false;
    std::vector<std::string> _segments;
};

}  // namespace X12ToolsFuzzing
