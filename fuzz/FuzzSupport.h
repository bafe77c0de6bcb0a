#pragma once
// What the fuzzing harnesses share: the fixture templates, the way a harness
// reports a broken promise, and the checks every handed-out JSON text must pass.
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "FixtureMap.h"
#include "JsonChecks.h"
#include "formats/IModelClient.h"
#include "formats/ModelClientMap.h"
#include "formats/TemplateResolverContext.h"
#include "interface/X12Functions.h"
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

}  // namespace X12ToolsFuzzing
