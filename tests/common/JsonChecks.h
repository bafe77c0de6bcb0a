#pragma once
// What every JSON text the library hands out must be, judged by an
// independent reader (RapidJSON): one well-formed UTF-8 value with nothing
// after it, and no object that names a member twice (ordinary JSON readers
// keep only the last of two, so the first would be lost to them).
//
// Shared by the unit tests, the host tests and the fuzzing harnesses.
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace X12ToolsTesting {

namespace JsonChecksDetail {

// Keeps the member names of every open object; arrays get an empty frame so
// that a name always belongs to the innermost open container.
struct NameHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NameHandler> {
    std::vector<std::unordered_set<std::string>> frames;
    std::string path;  // of the value being read, for the message
    std::vector<std::size_t> pathLengths;
    std::optional<std::string> repeated;

    bool StartObject() { return Open(); }
    bool StartArray() { return Open(); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        std::string name(text, length);
        path.resize(pathLengths.back());
        path += "/" + name;
        if (!frames.back().insert(std::move(name)).second) {
            repeated = "the member name \"" + std::string(text, length) + "\" is repeated at " + path;
            return false;
        }
        return true;
    }

private:
    bool Open() {
        frames.emplace_back();
        pathLengths.push_back(path.size());
        return true;
    }
    bool Close() {
        frames.pop_back();
        path.resize(pathLengths.back());
        pathLengths.pop_back();
        return true;
    }
};

}  // namespace JsonChecksDetail

// Nothing when json is one well-formed JSON value whose objects each name a
// member at most once; otherwise what is wrong and where.
inline std::optional<std::string> JsonProblem(std::string_view json) {
    rapidjson::MemoryStream stream(json.data(), json.size());
    JsonChecksDetail::NameHandler handler;
    rapidjson::Reader reader;
    // Iterative, so that no nesting depth can exhaust the stack of the judge.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (handler.repeated) return handler.repeated;
    if (result.IsError())
        return std::string("not well-formed JSON: ") + rapidjson::GetParseError_En(result.Code()) + " at byte " +
               std::to_string(result.Offset());
    return std::nullopt;
}

}  // namespace X12ToolsTesting
