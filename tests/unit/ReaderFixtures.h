#pragma once
// What the read-loop tests share: the fixture files, a templates client over
// the project's fixture templates, a template source that answers from a
// function, text in UTF-16 and UTF-32, and an interchange header.
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "FixtureMap.h"
#include "formats/IModelClient.h"
#include "formats/ModelClientMap.h"
#include "formats/TemplateResolverContext.h"
#include "text/Unicode.h"

namespace Rov::Uridodu::Testing {

inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A templates client over the fixture templates map.
inline std::shared_ptr<const IModelClient> FixtureClient() {
    const std::string map = FixtureMap();
    auto resolver = TemplateResolverContext::Default().ReadTemplateResolver(
        {reinterpret_cast<const std::uint8_t*>(map.data()), map.size()});
    return std::make_shared<ModelClientMap>(std::move(*resolver));
}

// A fixture format-set document as `change` leaves it.
inline FormatBytes EditedFixture(const std::string& name, const std::function<void(rapidjson::Document&)>& change) {
    rapidjson::Document document;
    const std::string text = Fixture(name);
    document.Parse(text.data(), text.size());
    change(document);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return FormatBytes(buffer.GetString(), buffer.GetString() + buffer.GetSize());
}

// A fixture format-set document with the repeat counts of some terms
// changed: pairs of a term ordinal (as the document keys it) and its new R.
inline FormatBytes FixtureWithRepeats(const std::string& name,
                                      const std::vector<std::pair<std::string, std::string>>& repeats) {
    return EditedFixture(name, [&](rapidjson::Document& document) {
        for (const auto& [ordinal, repeat] : repeats)
            document["Terms"][ordinal.c_str()]["R"].SetString(repeat.c_str(), document.GetAllocator());
    });
}

// The 850 fixture document with BEG03 made repeatable: in an interchange of
// version 00401, which has no repetition separator, its value is one
// repetition.
inline FormatBytes RepeatableBeg03() { return FixtureWithRepeats("850_004010.json", {{"50", ">1"}}); }

// The 850 fixture document with BEG03's name taken away: the JSON writer
// cannot write its value.
inline FormatBytes UnnamedBeg03() {
    return EditedFixture("850_004010.json",
                         [](rapidjson::Document& document) { document["Terms"]["50"].EraseMember("D"); });
}

// Answers with the document of the transaction set's message name, or with
// none.
class TemplatesByMessage : public IModelClient {
public:
    std::map<std::string, std::string, std::less<>> documents;
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view message,
                                       std::string_view) const override {
        std::promise<FormatBytes> promise;
        auto found = documents.find(message);
        promise.set_value(found == documents.end() ? FormatBytes()
                                                   : FormatBytes(found->second.begin(), found->second.end()));
        return promise.get_future();
    }
};

// Answers from a function: the document's bytes, or the failure it throws.
class AnsweringClient : public IModelClient {
public:
    explicit AnsweringClient(std::function<FormatBytes()> answer) : _answer(std::move(answer)) {}
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view,
                                       std::string_view) const override {
        std::promise<FormatBytes> promise;
        try {
            promise.set_value(_answer());
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        return promise.get_future();
    }

private:
    std::function<FormatBytes()> _answer;
};

// UTF-8 text as UTF-16 or UTF-32 bytes in the given byte order.
inline std::string Encode(const std::string& utf8, int width, bool little) {
    std::string out;
    auto put = [&](char32_t unit) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (little ? i : width - 1 - i);
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        char32_t c;
        p += Unicode::DecodeUtf8(p, end, c);
        if (width == 2 && c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

inline const std::string kISA =
    "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*000000001*0*T*:~";

}  // namespace Rov::Uridodu::Testing
