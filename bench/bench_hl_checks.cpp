// The HL hierarchy checks of one transaction set: collecting its HL segments
// and checking them at SE, for a ship notice of orders, packs and items (each
// order two packs of four items) and one of orders of eight packs (many
// roots), of growing size. The time per HL should stay
// flat as the set grows: every HL is checked against all the others, and a
// scan of the whole list per HL would make the cost grow with the set.
#include <benchmark/benchmark.h>

#include "BenchFigures.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/FSet.h"
#include "validation/HlHierarchy.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;

namespace {

// Loops O, P and I nested, each triggered by an HL of four elements.
std::unique_ptr<FSet> Levels() {
    auto set = std::make_unique<FSet>();
    set->Elements.emplace();
    set->Segments.emplace();
    set->Groups.emplace();
    set->Terms.emplace();
    const char* tags[] = {"628", "734", "735", "736"};
    for (int32_t k = 0; k < 4; ++k) set->Elements->Set(600 + k, Element{tags[k], 1, 12, "X12_AN"});
    for (int32_t level = 0; level < 3; ++level) {
        const int32_t loop = 100 + 10 * level, hl = loop + 1;
        Segment segment;
        segment.Tag = "HL";
        segment.S = MakeOrdinalList({hl + 1, hl + 2, hl + 3, hl + 4});
        set->Segments->Set(400 + level, std::move(segment));
        std::vector<int32_t> members = {hl};
        if (level < 2) members.push_back(loop + 10);
        set->Groups->Set(500 + level, Group{"L" + std::to_string(level), MakeOrdinalList(std::move(members))});
        Term loopTerm;
        loopTerm.Id = 500 + level;
        loopTerm.T = KindLoop;
        loopTerm.O = loop;
        loopTerm.PId = level == 0 ? 0 : loop - 10;
        set->Terms->Set(loop, loopTerm);
        Term hlTerm;
        hlTerm.Id = 400 + level;
        hlTerm.T = KindSegment;
        hlTerm.O = hl;
        hlTerm.PId = loop;
        set->Terms->Set(hl, hlTerm);
        for (int32_t k = 0; k < 4; ++k) {
            Term element;
            element.Id = 600 + k;
            element.T = KindElement;
            element.O = hl + 1 + k;
            element.PId = hl;
            set->Terms->Set(element.O, element);
        }
    }
    return set;
}

struct Hl {
    std::string text;
    int32_t ordinal;
};

// Orders of `packs` packs of `items` items each, numbered 1, 2, 3 ... in
// arrival order: every order is a root that announces children.
std::vector<Hl> ShipNotice(int64_t hls, int packs, int items) {
    std::vector<Hl> out;
    int32_t id = 0;
    while (static_cast<int64_t>(out.size()) < hls) {
        const int32_t order = ++id;
        out.push_back({"HL*" + std::to_string(order) + "**O*1", 101});
        for (int p = 0; p < packs; ++p) {
            const int32_t pack = ++id;
            out.push_back({"HL*" + std::to_string(pack) + "*" + std::to_string(order) + "*P*" + (items ? "1" : "0"),
                           111});
            for (int i = 0; i < items; ++i)
                out.push_back({"HL*" + std::to_string(++id) + "*" + std::to_string(pack) + "*I*0", 121});
        }
    }
    return out;
}

void Run(benchmark::State& state, const std::vector<Hl>& hls) {
    const auto set = Levels();
    HlHierarchy hierarchy;
    int64_t errors = 0;
    for (auto _ : state) {
        ValidationSet result;
        for (std::size_t i = 0; i < hls.size(); ++i) {
            const Term& term = set->GetTerm(hls[i].ordinal);
            hierarchy.Add(hls[i].text, set->GetSegment(term.Id), term, static_cast<int32_t>(i), U'*', *set);
        }
        hierarchy.Validate(false, result, *set, std::numeric_limits<int32_t>::max());
        hierarchy.Clear();
        errors += result.ErrorsCount();
    }
    if (errors != 0) state.SkipWithError("the generated ship notice should hold no HL error");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(hls.size()));
}

void BM_HlChecks(benchmark::State& state) { Run(state, ShipNotice(state.range(0), 2, 4)); }
BENCHMARK(BM_HlChecks)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One HL in nine a root: each looks its children up among the parent ids.
void BM_HlChecksManyRoots(benchmark::State& state) { Run(state, ShipNotice(state.range(0), 8, 0)); }
BENCHMARK(BM_HlChecksManyRoots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchFigures::RatesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-24s %12s\n", "HLs in the set", "ns per HL");
    for (const auto& [name, figures] : reporter.Figures) {
        if (figures.itemsPerSecond > 0) std::printf("%-24s %12.1f\n", name.c_str(), 1e9 / figures.itemsPerSecond);
    }
    benchmark::Shutdown();
    return 0;
}
