// Placing segments at template positions: ParseSet::Parse against the plain
// walk over FSet::TryMatch (a list of candidate ordinals, erased from and
// inserted at its front) on one 850 purchase order of 1000 item loops, and on
// one 856 ship notice of 100 orders of 4 items, where every third segment is
// an HL told apart by its level code.
#include <benchmark/benchmark.h>

#include "BenchFigures.h"

#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/FSet.h"
#include "formats/FSetContext.h"
#include "formats/IModelClient.h"
#include "x12/MessageContext.h"
#include "x12/ParseSet.h"

using namespace Rov::Uridodu;

namespace {

// Reads the file in binary mode, so its bytes arrive unchanged. A file that can't be opened yields
// an empty string, not an error.
std::string Fixture(const char* name) {
    std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Answers a template request from a JSON fixture on disk. Only the name argument is used: 850
// reads 850_004010.json, whatever the other four arguments ask for.
class FixtureClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view name,
                                       std::string_view) const override {
        std::string text = Fixture((std::string(name) + "_004010.json").c_str());
        // The promise is fulfilled before its future is handed out, so whoever waits on the future
        // gets the bytes without blocking.
        std::promise<FormatBytes> bytes;
        bytes.set_value(FormatBytes(text.begin(), text.end()));
        return bytes.get_future();
    }
};

// Two parallel lists: the tag at index i belongs to the segment at index i, so entries should go
// in through Add.
struct Input {
    std::vector<std::string> segments;
    std::vector<std::string> tags;
    void Add(std::string segment) {
        // The tag must be cut before the segment is moved from. BEG*00*SA gives BEG; a segment
        // without a star becomes its own tag, since find then returns npos.
        tags.push_back(segment.substr(0, segment.find('*')));
        segments.push_back(std::move(segment));
    }
};

const Input& Order() {
    static const Input input = [] {
        Input in;
        auto add = [&](std::string s) { in.Add(std::move(s)); };
        add("ST*850*0001");
        add("BEG*00*SA*PO-1001**20261215");
        add("REF*DP*038");
        add("DTM*002*20261230");
        add("N1*ST*ACME DISTRIBUTION*92*0042");
        add("N3*100 HARBOR WAY");
        add("N4*SPRINGFIELD*IL*62701*US");
        for (int i = 0; i < 1000; ++i) {
            add("PO1*" + std::to_string(i + 1) + "*12*EA*3.50*PE*VP*WIDGET-A*UP*012345678901");
            add("PID*F****BLUE WIDGET");
        }
        add("CTT*1000*12000");
        // Seven segments ahead of the loop, 1000 times two inside it and two closing ones make
        // 2009, so this count has to change with the loop.
        add("SE*2009*0001");
        return in;
    }();
    return input;
}

const Input& ShipNotice() {
    static const Input input = [] {
        Input in;
        auto add = [&](std::string s) { in.Add(std::move(s)); };
        add("ST*856*0001");
        add("BSN*00*SHIP-77*20261216*1430");
        add("HL*1**S*1");
        add("TD5*B*2*FASTFREIGHT");
        add("REF*BM*BOL445566");
        add("N1*SF*ACME FACTORY*92*0007");
        add("N1*ST*ACME DISTRIBUTION*92*0042");
        int hl = 1;
        for (int order = 0; order < 100; ++order) {
            // The order's id is kept because hl moves on with each item, and the items name it as
            // their parent. The first order is HL 2 with items 3 to 6, the second HL 7; after 100
            // orders hl is 1 + 100 * 5 = 501.
            const int orderId = ++hl;
            add("HL*" + std::to_string(orderId) + "*1*O*1");
            add("PRF*PO-" + std::to_string(order) + "***20261215");
            for (int item = 0; item < 4; ++item) {
                add("HL*" + std::to_string(++hl) + "*" + std::to_string(orderId) + "*I*0");
                add("LIN*" + std::to_string(item + 1) + "*VP*WIDGET-" + std::to_string(item));
                add("SN1*" + std::to_string(item + 1) + "*12*EA");
            }
        }
        add("CTT*" + std::to_string(hl));
        add("SE*1411*0001");
        return in;
    }();
    return input;
}

MessageContext Context(const char* name) {
    MessageContext c;
    c.Version = "004010";
    c.Agency = "ASC";
    c.Name = name;
    return c;
}

// arg 0: the purchase order (850), 1: the ship notice (856).
const Input& Chosen(const benchmark::State& state) { return state.range(0) == 0 ? Order() : ShipNotice(); }
const char* Name(const benchmark::State& state) { return state.range(0) == 0 ? "850" : "856"; }

void BM_ParseSet(benchmark::State& state) {
    const Input& in = Chosen(state);
    const Separators separators = BenchFigures::StarSeparators();
    auto client = std::make_shared<FixtureClient>();
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    payload.SetModelClient(client);
    payload.StartParsing(Context(Name(state)));  // fetch and merge once, outside the loop
    // Runs on across iterations, so the second pass continues the numbering instead of restarting
    // at 0.
    int32_t index = 0;
    for (auto _ : state) {
        payload.StartParsing(Context(Name(state)));
        for (std::size_t i = 0; i < in.segments.size(); ++i)
            benchmark::DoNotOptimize(payload.Parse(index++, in.segments[i], in.tags[i], &separators));
        payload.StopParsing();
        // Resetting the data is inside the timed loop, so its cost counts towards the rate.
        payload.SetData(std::nullopt);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.segments.size()));
    // Segments that found no position (none expected).
    state.counters["unplaced"] = static_cast<double>(payload.Errors() ? payload.Errors()->size() : 0);
}
BENCHMARK(BM_ParseSet)->Arg(0)->Arg(1);

// The baseline: each segment is tried against the candidate ordinals from the front, and the first
// match wins. A segment that matches nothing leaves the path as it was and adds nothing to placed.
void BM_PlainTryMatchWalk(benchmark::State& state) {
    const Input& in = Chosen(state);
    const Separators separators = BenchFigures::StarSeparators();
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    const std::string id = Context(Name(state)).GetId();
    // The temporary string behind the view lives until this whole statement ends, which covers
    // both the read and the merge. The id used here must be the one passed to GetMessage below.
    payload.MergeFormat(
        FSetContext::Default().Read(std::string_view(Fixture((std::string(Name(state)) + "_004010.json").c_str()))),
        id);
    const FSet& set = *payload.Format();
    const auto& top = *set.GetMessage(id).S;
    std::vector<int32_t> placed;
    placed.reserve(in.segments.size());
    for (auto _ : state) {
        // A fresh copy for each pass, because the walk consumes and extends its path while the
        // template's own list must stay intact.
        std::vector<int32_t> path(top.begin(), top.end());
        placed.clear();
        for (std::size_t i = 0; i < in.segments.size(); ++i) {
            for (std::size_t c = 0; c < path.size(); ++c) {
                MatchResult r = set.TryMatch(in.segments[i], in.tags[i], path[c], &separators, 0);
                if (!r.Matched()) continue;
                // Drops the candidates before the match but keeps the matched one, then puts its
                // successors in front. With path {A, B, C} and a match at B, c is 1: A goes, and
                // the path becomes the successors of B followed by B, C.
                path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(c));
                path.insert(path.begin(), r.Next->begin(), r.Next->end());
                placed.push_back(r.Ordinal);
                break;
            }
        }
        benchmark::DoNotOptimize(placed.data());
    }
    // Counts segments as items, as BM_ParseSet does over the same inputs, so the two rates compare
    // directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.segments.size()));
}
BENCHMARK(BM_PlainTryMatchWalk)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
