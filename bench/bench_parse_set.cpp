// Placing segments at template positions: ParseSet::Parse against the plain
// walk over FSet::TryMatch (a list of candidate ordinals, erased from and
// inserted at its front) on one 850 purchase order of 1000 item loops.
#include <benchmark/benchmark.h>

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

std::string Fixture(const char* name) {
    std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class FixtureClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view,
                                       std::string_view) const override {
        std::string text = Fixture("850_004010.json");
        std::promise<FormatBytes> bytes;
        bytes.set_value(FormatBytes(text.begin(), text.end()));
        return bytes.get_future();
    }
};

struct Input {
    std::vector<std::string> segments;
    std::vector<std::string> tags;
};

const Input& Order() {
    static const Input input = [] {
        Input in;
        auto add = [&](std::string s) {
            in.tags.push_back(s.substr(0, s.find('*')));
            in.segments.push_back(std::move(s));
        };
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
        add("SE*2009*0001");
        return in;
    }();
    return input;
}

MessageContext Context() {
    MessageContext c;
    c.Version = "004010";
    c.Agency = "ASC";
    c.Name = "850";
    return c;
}

Separators Stars() {
    Separators s;
    s.Segment = U'~';
    s.DataElement = U'*';
    s.ComponentDataElement = U':';
    return s;
}

void BM_ParseSet(benchmark::State& state) {
    const Input& in = Order();
    const Separators separators = Stars();
    auto client = std::make_shared<FixtureClient>();
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    payload.SetModelClient(client);
    payload.StartParsing(Context());  // fetch and merge once, outside the loop
    int32_t index = 0;
    for (auto _ : state) {
        payload.StartParsing(Context());
        for (std::size_t i = 0; i < in.segments.size(); ++i)
            benchmark::DoNotOptimize(payload.Parse(index++, in.segments[i], in.tags[i], &separators));
        payload.StopParsing();
        payload.SetData(std::nullopt);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.segments.size()));
}
BENCHMARK(BM_ParseSet);

void BM_PlainTryMatchWalk(benchmark::State& state) {
    const Input& in = Order();
    const Separators separators = Stars();
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    payload.MergeFormat(FSetContext::Default().Read(std::string_view(Fixture("850_004010.json"))),
                        "850_004010ASCX12");
    const FSet& set = *payload.Format();
    const auto& top = *set.GetMessage("850_004010ASCX12").S;
    std::vector<int32_t> placed;
    placed.reserve(in.segments.size());
    for (auto _ : state) {
        std::vector<int32_t> path(top.begin(), top.end());
        placed.clear();
        for (std::size_t i = 0; i < in.segments.size(); ++i) {
            for (std::size_t c = 0; c < path.size(); ++c) {
                MatchResult r = set.TryMatch(in.segments[i], in.tags[i], path[c], &separators, 0);
                if (!r.Matched()) continue;
                path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(c));
                path.insert(path.begin(), r.Next->begin(), r.Next->end());
                placed.push_back(r.Ordinal);
                break;
            }
        }
        benchmark::DoNotOptimize(placed.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.segments.size()));
}
BENCHMARK(BM_PlainTryMatchWalk);

}  // namespace

BENCHMARK_MAIN();
