// Fuzzes the format-set document: first the reader alone; then, when the
// document reads as a format set, a parse of a fixture input that takes the
// document as the template of every transaction set; then the same input
// parsed in mode 3 at SNIP level 4, so that the element checks, the
// relational syntax rules, the balancing rules, the HL and sequence checks,
// the structure walk and the acknowledgment writer all run over the
// template. The input is the fixture of the transaction set the template's
// first message names (850 or 856; for 997 and 999 an acknowledgment the
// library wrote for the 850 fixture), the mixed fixture otherwise.
//
// Promises checked besides no crash, leak or undefined behaviour: a
// document a strict JSON reader refuses is refused; a parse that records no
// error writes sound JSON (well-formed, no member name repeated in one
// object); for a template of the usual shape, every placed segment reaches
// the document once (SegmentCoverage.h); the
// validating parse answers a status it documents, and on 0 its validation
// result counts its errors truly, sorts them and carries "ack", and its
// data JSON is the document the first parse wrote. Whatever a template
// says, the library must not crash or lose data because of it: templates
// come from files and a web service that the library does not control.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "SegmentCoverage.h"
#include "formats/FSetContext.h"
#include "x12/X12Reader.h"

using namespace X12ToolsFuzzing;
using Rov::Uridodu::FormatBytes;

namespace {

// Answers every request with the one document.
class OneDocumentClient : public Rov::Uridodu::IModelClient {
public:
    OneDocumentClient(const std::uint8_t* data, std::size_t size) : _document(data, data + size) {}
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view,
                                       std::string_view) const override {
        std::promise<FormatBytes> answer;
        answer.set_value(_document);
        return answer.get_future();
    }

private:
    FormatBytes _document;
};

// The counting of SegmentCoverage relies on the usual shape: each placed
// segment at a segment term, inside loops and any-order groups only.
bool TemplateOfTheUsualShape(const Rov::Uridodu::FSet& format, const Rov::Uridodu::PlacedSegments& placed) {
    for (const int32_t ordinal : placed.Ordinals()) {
        const Rov::Uridodu::Term* term = &format.GetTerm(ordinal);
        if (term->T != 5) return false;
        int depth = 0;
        for (term = &format.GetParentTerm(*term); term->O > 0; term = &format.GetParentTerm(*term)) {
            if ((term->T != 6 && term->T != 7) || ++depth > 64) return false;
        }
    }
    return true;
}

// The acknowledgment the library writes in mode 3 for the 850 fixture.
std::string Acknowledgment(std::string_view config) {
    const ParseOutput out = ParseThroughExport(ReadFixture("850_sample.x12"), X12TOOLS_MODE_ACKNOWLEDGE, config);
    Require(out.status == X12TOOLS_OK, "the 850 fixture does not parse in mode 3");
    rapidjson::Document result;
    result.Parse(out.ValidationJson().data(), out.ValidationJson().size());
    Require(!result.HasParseError() && result.HasMember("ack") && result["ack"].IsString() &&
                result["ack"].GetStringLength() > 0,
            "the 850 fixture gave no acknowledgment");
    return {result["ack"].GetString(), result["ack"].GetStringLength()};
}

struct Inputs {
    std::string mixed, x850, x856, x997, x999;
};

// Made once, with the fixture map (the harness itself never uses it).
const Inputs& TheInputs() {
    static const Inputs inputs = [] {
        SetFixtureMap();
        Inputs made;
        made.mixed = ReadFixture("mixed_sample.x12");
        made.x850 = ReadFixture("850_sample.x12");
        made.x856 = ReadFixture("856_sample.x12");
        made.x999 = Acknowledgment(R"({"ack":{"gen_for_valid":true}})");
        made.x997 = Acknowledgment(R"({"ack":{"gen_for_valid":true,"gen997":true}})");
        return made;
    }();
    return inputs;
}

// The input for a template: by the type of its first message.
const std::string& InputFor(const Rov::Uridodu::FSet& format) {
    const Inputs& inputs = TheInputs();
    if (!format.Messages || format.Messages->size() == 0) return inputs.mixed;
    const std::optional<std::string>& type = format.Messages->begin()->second.Type;
    if (type == "850") return inputs.x850;
    if (type == "856") return inputs.x856;
    if (type == "997") return inputs.x997;
    if (type == "999") return inputs.x999;
    return inputs.mixed;
}

// The mode-1 parse through the engine's reader, with the coverage check:
// the data JSON, or nothing when the reader recorded an error or failed.
std::optional<std::string> ParseWithReader(const std::string& input,
                                           const std::shared_ptr<const Rov::Uridodu::IModelClient>& client) {
    try {
        Rov::Uridodu::X12Reader reader(input, client, Rov::Uridodu::OperationMode::Json, nullptr);
        reader.ParseContext().SetKeepData(true);
        reader.ReadToEnd(true);
        const auto& errors = reader.ParseContext().Errors();
        if (errors && !errors->empty()) return std::nullopt;
        reader.Flush();
        std::string document(reader.GetJson());
        RequireSoundJson(document, "the data JSON");
        const Rov::Uridodu::FSet& format = *reader.ParseContext().Format();
        const auto* placed = reader.ParseContext().Data();
        if (placed && TemplateOfTheUsualShape(format, *placed)) {
            SegmentCoverage coverage(format, *placed, input);
            if (auto problem = coverage.Add(document)) Broken(*problem);
            if (auto problem = coverage.Problem()) Broken(*problem);
        }
        return document;
    } catch (...) {
        // A failure here is what parse reports as 501.
        return std::nullopt;
    }
}

// Mode 3 at SNIP level 4 through the export, the template as the process's
// templates client.
void Validate(const std::string& input, std::shared_ptr<Rov::Uridodu::IModelClient> client,
              const std::optional<std::string>& document) {
    static constexpr std::string_view kConfig = R"({"validate":{"snip_level":4},"ack":{"gen_for_valid":true}})";
    X12Functions::StoreModelClient(std::move(client));
    const ParseOutput out = ParseThroughExport(input, X12TOOLS_MODE_ACKNOWLEDGE, kConfig);
    Require(IsDocumentedParseStatus(out.status), "parse answered the undocumented status " + std::to_string(out.status));
    if (out.status != X12TOOLS_OK) return;
    const std::string_view data = CheckParseOutput(out, X12TOOLS_MODE_ACKNOWLEDGE, 4);
    if (document) Require(data == *document, "the data JSON of mode 3 is not the document of mode 1");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheInputs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view text = AsText(data, size);
    std::unique_ptr<Rov::Uridodu::FSet> format;
    try {
        format = Rov::Uridodu::FSetContext::Default().Read(text);
    } catch (...) {
    }
    if (format) Require(JudgeSyntax(text) != Syntax::Malformed, "the format-set reader took a malformed document");
    if (!format) return 0;

    const std::string& input = InputFor(*format);
    auto client = std::make_shared<OneDocumentClient>(data, size);
    const std::optional<std::string> document = ParseWithReader(input, client);
    Validate(input, std::move(client), document);
    return 0;
}
