#pragma once
// What the read-loop tests share: the fixture files, a templates client over
// the project's two fixture templates, a template source that answers from a
// function, and an interchange header.
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "formats/IModelClient.h"
#include "formats/ModelClientMap.h"
#include "formats/TemplateResolverContext.h"

namespace Rov::Uridodu::Testing {

inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The templates map of the fixture templates: 850, 856 and the 999 and 997
// acknowledgments.
inline std::shared_ptr<const IModelClient> FixtureClient() {
    const std::string map = std::string(R"({"maps":{)") +
                            R"("850:004010":{"type":1,"name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
                            R"("856:004010":{"type":1,"name":"856_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
                            R"("999:005010X231A1":{"type":1,"name":"999_005010X231A1.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
                            R"("997:004010":{"type":1,"name":"997_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
    auto resolver = TemplateResolverContext::Default().ReadTemplateResolver(
        {reinterpret_cast<const std::uint8_t*>(map.data()), map.size()});
    return std::make_shared<ModelClientMap>(std::move(*resolver));
}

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

inline const std::string kISA =
    "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*000000001*0*T*:~";

}  // namespace Rov::Uridodu::Testing
