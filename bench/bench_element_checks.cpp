// The element checks over every element of the generated 850 and 856 inputs
// (BenchInputs, 16 MB each): the segments are placed once by ParseSet, then
// each run walks every body segment's elements and components as the
// validator does (usage, then through ElementTable the type check with its
// code list, the length and the date period) and
// the relational syntax rules of definitions that have them. Prints the
// time per element value checked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchFigures.h"
#include "BenchInputs.h"
#include "formats/FSet.h"
#include "formats/IModelClient.h"
#include "formats/Rule.h"
#include "formats/SyntaxRules.h"
#include "validation/ElementTable.h"
#include "validation/ElementValidator.h"
#include "validation/RuleContext.h"
#include "x12/MessageContext.h"
#include "x12/ParseSet.h"

using namespace Rov::Uridodu;

namespace {

// 16 << 20 is 16,777,216 bytes, passed in place of the generators' 64 MB default. They add whole
// transaction sets until this size is reached, so an input ends somewhat past it.
constexpr std::size_t kInputBytes = 16u << 20;

class FixtureClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view name,
                                       std::string_view) const override {
        const std::string text = BenchInputs::Fixture(std::string(name) + "_004010.json");
        std::promise<FormatBytes> bytes;
        bytes.set_value(FormatBytes(text.begin(), text.end()));
        // The future is ready at once and keeps the shared state alive after the local promise is
        // gone.
        return bytes.get_future();
    }
};

// Counts errors without keeping them: the benchmark measures the checks.
class CountingSink : public RuleErrorSink {
public:
    void AddError(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, std::optional<std::string>,
                  const FSet&) override {
        ++Count;
    }
    int64_t Count = 0;
};

struct Placed {
    // A view into Prepared::Input, valid as long as that string is alive and unchanged.
    std::string_view Text;
    int32_t Ordinal;
};

// One input, its segments placed at their template positions.
struct Prepared {
    // Body's views point into this string, so it must stay untouched once Prepare has begun to cut
    // it.
    std::string Input;
    ParseSet Payload;
    std::vector<Placed> Body;  // segments other than the envelope and ST/SE
};

// Cuts the text at each ~ and has the payload place the segments in input order, envelopes
// included. This runs before any timing, so the benchmark measures the checks and not the placing.
std::unique_ptr<Prepared> Prepare(std::string input) {
    auto p = std::make_unique<Prepared>();
    p->Input = std::move(input);
    const Separators separators = BenchFigures::StarSeparators();
    p->Payload.SetFormat(FSet::CreateInstance("X12"));
    p->Payload.SetModelClient(std::make_shared<FixtureClient>());
    // Just the ordinals from Place are used here; the segment text is read back from Input through
    // Body.
    p->Payload.SetKeepData(false);
    std::string_view rest = p->Input;
    int32_t index = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('~');
        std::string_view segment = rest.substr(0, end);
        // Without a last ~, end is npos and end + 1 would wrap to 0, removing nothing and looping
        // for ever; the rest is dropped instead.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        while (!segment.empty() && (segment.front() == '\n' || segment.front() == '\r')) segment.remove_prefix(1);
        // The line end after the last ~ leaves an empty piece, which is skipped without using up
        // an index.
        if (segment.empty()) continue;
        const std::string_view tag = segment.substr(0, segment.find('*'));
        if (tag == "ST") {
            MessageContext context;
            context.Version = "004010";
            context.Agency = "ASC";
            // ST*850*0001 gives "850", the three characters after "ST*". StartParsing gets them
            // before the ST segment itself is placed.
            context.Name = std::string(segment.substr(3, 3));
            p->Payload.StartParsing(context);
        }
        int32_t ordinal = 0;
        if (!p->Payload.Place(index++, segment, tag, &separators, ordinal)) throw std::runtime_error("not placed");
        if (tag == "SE") p->Payload.StopParsing();
        if (tag != "ISA" && tag != "GS" && tag != "ST" && tag != "SE" && tag != "GE" && tag != "IEA")
            p->Body.push_back({segment, ordinal});
    }
    return p;
}

// Each input is prepared on first use and kept until the program ends, so the library's repeated
// calls of the benchmark function reuse it. Any argument but 0 chooses the ship notices.
const Prepared& Chosen(int which) {
    if (which == 0) {
        static const auto orders = Prepare(BenchInputs::PurchaseOrders(kInputBytes));
        return *orders;
    }
    static const auto notices = Prepare(BenchInputs::ShipNotices(kInputBytes));
    return *notices;
}

// The walk of one body segment; answers the values checked.
int64_t CheckSegment(const Placed& placed, int32_t counter, const FSet& set, const ElementValidator& checks,
                     ElementTable& elements, RuleContext& segmentRules, RuleContext& compositeRules,
                     CountingSink& sink) {
    auto check = [&](std::string_view value, std::string_view qualifier, const Term& term) {
        const ElementTable::Entry& e = elements.Get(term, set);
        const auto found = checks.CheckValue(value, qualifier, *e.Definition, e.Kind, e.Id, set);
        // Each comparison adds 0 or 1, so one value can add up to three errors.
        sink.Count += (found.Type != 0) + (found.Length != 0) + (found.Period != 0);
    };
    const Term& segmentTerm = set.GetTerm(placed.Ordinal);
    const Segment& definition = set.GetSegment(segmentTerm.Id);
    const bool rules = definition.Syntax != nullptr;
    if (rules) segmentRules.Reset(*definition.Syntax, placed.Ordinal, counter);
    // In a segment without * this wraps to the whole text, but more is then false and rest is not
    // read.
    std::string_view rest = placed.Text.substr(placed.Text.find('*') + 1);
    bool more = placed.Text.find('*') != std::string_view::npos;
    std::string_view previous;
    int64_t values = 0;
    const auto& children = *definition.S;
    // The definition drives the walk, not the text: elements missing at the end are still checked
    // as empty values, and elements beyond the definition are not looked at.
    for (std::size_t k = 0; k < children.size(); ++k) {
        std::string_view value;
        // For N1*ST*ACME the first pass takes ST, the second takes ACME and clears more, and later
        // passes leave value empty.
        if (more) {
            const std::size_t cut = rest.find('*');
            value = rest.substr(0, cut);
            more = cut != std::string_view::npos;
            rest.remove_prefix(more ? cut + 1 : rest.size());
        }
        const Term& child = set.GetTerm(children[k]);
        // Empty values are added too, so the rules see which elements are absent. The first
        // argument counts from 1, the fourth from 0.
        if (rules) segmentRules.Add(static_cast<int32_t>(k + 1), value, child.O, static_cast<int32_t>(k), 0, 0);
        if (ElementValidator::ValidateUsage(value, child) != 0) sink.Count++;
        if (!value.empty()) {
            if (child.T == KindElement) {
                // The qualifier is the element just before: in LIN*1*VP*WIDGET-0, WIDGET-0 is
                // checked with VP.
                check(value, previous, child);
                ++values;
            } else {
                const Composite& composite = set.GetComposite(child.Id);
                const bool compositeHasRules = composite.Syntax != nullptr;
                // Composites need a context of their own, because the segment's is still being
                // filled at this point.
                if (compositeHasRules) compositeRules.Reset(*composite.Syntax, placed.Ordinal, counter);
                std::string_view parts = value;
                std::string_view before;
                // No flag is needed here: once parts is used up, find gives npos and each further
                // part is empty. A:B against three components gives A, B and an empty part.
                for (std::size_t c = 0; c < composite.S->size(); ++c) {
                    const std::size_t cut = parts.find(':');
                    const std::string_view part = parts.substr(0, cut);
                    parts.remove_prefix(cut == std::string_view::npos ? parts.size() : cut + 1);
                    const Term& component = set.GetTerm((*composite.S)[c]);
                    if (compositeHasRules)
                        compositeRules.Add(static_cast<int32_t>(c + 1), part, component.O, static_cast<int32_t>(k),
                                           static_cast<int32_t>(c), 0);
                    if (ElementValidator::ValidateUsage(part, component) != 0) sink.Count++;
                    if (!part.empty()) {
                        check(part, before, component);
                        ++values;
                    }
                    before = part;
                }
                if (compositeHasRules) compositeRules.Validate(sink, set);
            }
        }
        // Set for empty elements as well, so a qualifier does not carry over a gap.
        previous = value;
    }
    // Must come after the loop, when all elements have been added.
    if (rules) segmentRules.Validate(sink, set);
    // Counts non-empty values; a composite counts through its non-empty components, not as a value
    // itself.
    return values;
}

void BM_ElementChecks(benchmark::State& state) {
    const Prepared& prepared = Chosen(static_cast<int>(state.range(0)));
    const FSet& set = *prepared.Payload.Format();
    ValidateOptions options;
    const ElementValidator checks(options);
    ElementTable elements;
    RuleContext segmentRules;
    RuleContext compositeRules;
    CountingSink sink;
    int64_t values = 0;
    for (auto _ : state) {
        // Reset for each run, so that after the loop it holds one run's count, which is then
        // multiplied by the iterations. The sink's count runs on over all of them and is divided
        // instead.
        values = 0;
        int32_t counter = 0;
        for (const Placed& placed : prepared.Body)
            values += CheckSegment(placed, counter++, set, checks, elements, segmentRules, compositeRules, sink);
        benchmark::DoNotOptimize(sink.Count);
    }
    state.SetItemsProcessed(state.iterations() * values);
    state.counters["values"] = static_cast<double>(values);
    state.counters["segments"] = static_cast<double>(prepared.Body.size());
    state.counters["errors_per_run"] =
        static_cast<double>(sink.Count) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_ElementChecks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchFigures::RatesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[] = {"850 purchase orders", "856 ship notices"};
    for (int which = 0; which < 2; ++which) {
        const auto it = reporter.Figures.find("BM_ElementChecks/" + std::to_string(which));
        if (it == reporter.Figures.end() || it->second.itemsPerSecond <= 0) continue;
        // Nanoseconds per value: 50,000,000 values a second would print 20.0.
        std::printf("%s: %.1f ns per element value checked (walk, usage, type, code list, length, syntax rules)\n",
                    names[which], 1e9 / it->second.itemsPerSecond);
    }
    benchmark::Shutdown();
    return 0;
}
