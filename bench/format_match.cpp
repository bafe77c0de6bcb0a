// Costs of the format-set operations the parser and validator run per
// segment or element: candidate matching, qualifier code lists, term lookups,
// and building the envelope set every reader starts from.
#include <benchmark/benchmark.h>

#include "BenchFigures.h"

#include "formats/FSet.h"
#include "formats/SegmentHelper.h"

using namespace Rov::Uridodu;

namespace {

// A loop of HL segments told apart by HL03, plus a plain segment.
std::unique_ptr<FSet> MatchTemplate() {
    auto set = FSet::CreateInstance("X12");
    Code code;
    // The list begins and ends with a comma, so the first and last codes are also enclosed by
    // commas.
    code.C = ",S,O,I,";
    set->Codes->Set(900, code);
    Segment hl;
    hl.Tag = "HL";
    // Ties the segment to code list 900 stored above; the two numbers must agree.
    hl.FC = 900;
    hl.S = MakeOrdinalList({});
    set->Segments->Set(100, hl);
    Segment lin;
    lin.Tag = "LIN";
    lin.S = MakeOrdinalList({});
    set->Segments->Set(101, lin);
    Group loop;
    loop.Tag = "HL";
    // These are ordinals of the terms added below, not keys of the segment table.
    loop.S = MakeOrdinalList({51, 52});
    set->Groups->Set(200, loop);
    // The ordinal is both the term's key and its O field. The id is a key into Groups for a loop
    // or Segments for a segment, and parent is the ordinal of the enclosing term, 0 at the top.
    auto addTerm = [&](int32_t ordinal, int32_t kind, int32_t id, int32_t parent) {
        Term term;
        term.O = ordinal;
        term.T = kind;
        term.Id = id;
        term.PId = parent;
        term.R = ">1";
        set->Terms->Set(ordinal, term);
    };
    addTerm(50, KindLoop, 200, 0);
    addTerm(51, KindSegment, 100, 50);
    addTerm(52, KindSegment, 101, 50);
    return set;
}

void BM_TryMatchSegment(benchmark::State& state) {
    // Built before the timed loop, so set-up cost stays out of the figure.
    auto set = MatchTemplate();
    const Separators separators = BenchFigures::StarSeparators();
    for (auto _ : state) benchmark::DoNotOptimize(set->TryMatch("LIN*1*VP*WIDGET", "LIN", 52, &separators, 0));
}
BENCHMARK(BM_TryMatchSegment);

void BM_TryMatchLoopByHL03(benchmark::State& state) {
    auto set = MatchTemplate();
    const Separators separators = BenchFigures::StarSeparators();
    // HL03 is I, the last code of list 900, and 50 is the loop's term rather than its HL
    // segment's, 51.
    for (auto _ : state) benchmark::DoNotOptimize(set->TryMatch("HL*3*2*I*0", "HL", 50, &separators, 0));
}
BENCHMARK(BM_TryMatchLoopByHL03);

void BM_CodeMatchLongList(benchmark::State& state) {
    auto set = FSet::CreateInstance("X12");
    const std::string_view gs01 = set->GetCodeSet(993089498);  // 262 codes
    // One iteration makes two lookups, so the reported time covers both.
    for (auto _ : state) {
        benchmark::DoNotOptimize(SegmentHelper::IsCodeMatch("WT", gs01));  // the last code
        benchmark::DoNotOptimize(SegmentHelper::IsCodeMatch("PO", gs01));
    }
}
BENCHMARK(BM_CodeMatchLongList);

void BM_GetTermAndSegment(benchmark::State& state) {
    auto set = FSet::CreateInstance("X12");
    int32_t ordinal = 2;
    for (auto _ : state) {
        const Term& term = set->GetTerm(ordinal);
        // For ordinals 2 to 17 the term must name an element and its parent a segment, since the
        // ids are looked up in those tables.
        const Element* element = &set->GetElement(term.Id);
        const Segment* segment = &set->GetSegment(set->GetTerm(term.PId).Id);
        benchmark::DoNotOptimize(element);
        benchmark::DoNotOptimize(segment);
        // Cycles through 16 terms: after 17 comes 2 again.
        ordinal = ordinal == 17 ? 2 : ordinal + 1;
    }
}
BENCHMARK(BM_GetTermAndSegment);

void BM_CreateEnvelopeSet(benchmark::State& state) {
    // The temporary set dies within the iteration, so its destruction is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(FSet::CreateInstance("X12"));
}
BENCHMARK(BM_CreateEnvelopeSet);

}  // namespace

BENCHMARK_MAIN();
