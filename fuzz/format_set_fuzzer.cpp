// Fuzzes the format-set document: first the reader alone, then, when the
// document reads as a format set, a parse of the fixture input that takes
// the document as the template of every transaction set.
//
// Promises checked besides no crash, leak or undefined behaviour: a
// document a strict JSON reader refuses is refused; a parse that records no
// error writes sound JSON (well-formed, no member name repeated in one
// object); and, for a template of the usual shape, every
// placed segment reaches the document except repeats dropped by design
// (SegmentCoverage.h). Whatever a template says, the library must not crash
// or lose data because of it: templates come from files and a web service
// that the library does not control.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view text = AsText(data, size);
    bool read = false;
    try {
        read = Rov::Uridodu::FSetContext::Default().Read(text) != nullptr;
    } catch (...) {
    }
    if (read) Require(JudgeSyntax(text) != Syntax::Malformed, "the format-set reader took a malformed document");
    if (!read) return 0;

    static const std::string input = ReadFixture("mixed_sample.x12");
    auto client = std::make_shared<OneDocumentClient>(data, size);
    try {
        Rov::Uridodu::X12Reader reader(input, client, Rov::Uridodu::OperationMode::Json, nullptr);
        reader.ParseContext().SetKeepData(true);
        reader.ReadToEnd(true);
        const auto& errors = reader.ParseContext().Errors();
        if (errors && !errors->empty()) return 0;
        reader.Flush();
        const std::string document(reader.GetJson());
        RequireSoundJson(document, "the data JSON");
        const Rov::Uridodu::FSet& format = *reader.ParseContext().Format();
        const auto* placed = reader.ParseContext().Data();
        if (placed && TemplateOfTheUsualShape(format, *placed)) {
            SegmentCoverage coverage(format, *placed, input);
            if (auto problem = coverage.Add(document)) Broken(*problem);
            if (auto problem = coverage.Problem()) Broken(*problem);
        }
    } catch (...) {
        // A failure here is what parse reports as 501.
    }
    return 0;
}
