// Reading speed of format-set documents: the whole reader (JSON into FSet),
// the bare JSON tokenizer, and for comparison RapidJSON's SAX parser with an
// empty handler over the same bytes (iterative and recursive modes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "formats/FSetContext.h"
#include "formats/JsonReader.h"

using namespace Rov::Uridodu;

namespace {

// A transaction-set document of the usual shape, about 2.5 MB: hash-like
// element ids with their code lists, segments with rule texts and element
// lists, one term per element position, loops, a message and balancing rules.
const std::string& Document() {
    static const std::string doc = [] {
        // A fixed seed gives the same document on each start, so that results can be compared
        // between runs.
        std::mt19937 rng(7);
        // The cast to a signed 32-bit number makes about half of the ids negative.
        auto id = [&rng] { return std::to_string(static_cast<int32_t>(rng())); };
        auto num = [](long n) { return std::to_string(n); };
        // The segment loop makes segments and terms together, but they belong to different objects
        // of the document, so the terms are gathered apart and appended later.
        std::string s, terms;
        s.reserve(3 << 20);
        terms.reserve(2 << 20);
        const int elements = 3000, segments = 1500, perSegment = 12;
        std::vector<std::string> ids;
        for (int i = 0; i < elements; ++i) ids.push_back(id());

        s.append("{\"Codes\":{");
        for (int i = 0; i < elements; ++i) {
            // The code list opens with a comma and each code is followed by one: three codes give
            // ",10,11,12,".
            s.append(i ? ",\"" : "\"").append(ids[i]).append("\":{\"C\":\",");
            const int codes = 1 + static_cast<int>(rng() % 20);
            for (int c = 0; c < codes; ++c) s.append(num(10 + c)).append(",");
            s.append("\",\"P\":null}");
        }
        s.append("},\"Elements\":{");
        for (int i = 0; i < elements; ++i) {
            s.append(i ? ",\"" : "\"").append(ids[i]).append("\":{\"Tag\":\"").append(num(rng() % 2000));
            s.append("\",\"Min\":1,\"Max\":").append(num(1 + rng() % 80)).append(",\"T\":\"X12_ID_");
            s.append(num(i)).append("\"}");
        }
        s.append("},\"Composites\":{},\"Segments\":{");
        // Each segment takes one ordinal and then one for each of its 12 elements, so the segments
        // stand at 45, 58, 71 and so on, 13 apart.
        int ordinal = 45;  // the envelope's ordinals come first
        for (int g = 0; g < segments; ++g) {
            const std::string segmentId = id();
            const int segmentOrdinal = ordinal++;
            s.append(g ? ",\"" : "\"").append(segmentId).append("\":{\"Tag\":\"N").append(num(g % 10));
            s.append("\",\"FC\":0,\"SC\":0,\"Rules\":[\"P0102\",\"C0304\"],\"SeqC\":null,\"S\":[");
            // Just the first segment's term goes without a leading comma; the element terms follow
            // a segment's term and so carry one in every case.
            terms.append(g ? ",\"" : "\"").append(num(segmentOrdinal)).append("\":{\"Id\":").append(segmentId);
            terms.append(",\"L\":1,\"T\":5,\"O\":").append(num(segmentOrdinal));
            terms.append(",\"P\":1,\"U\":\"O\",\"R\":\">1\",\"D\":\"Segment_").append(num(g)).append("\",\"PId\":0}");
            for (int k = 0; k < perSegment; ++k) {
                const int o = ordinal++;
                s.append(k ? "," : "").append(num(o));
                // Picked from the ids already written under Elements, so that each term refers to
                // an element that exists.
                terms.append(",\"").append(num(o)).append("\":{\"Id\":").append(ids[rng() % elements]);
                terms.append(",\"L\":2,\"T\":2,\"O\":").append(num(o)).append(",\"P\":").append(num(k + 1));
                terms.append(",\"U\":\"M\",\"R\":\"1\",\"D\":\"ElementName_").append(num(k + 1));
                // Ties the element's term to its segment by the segment's ordinal, which is why
                // that was taken before the loop.
                terms.append("\",\"PId\":").append(num(segmentOrdinal)).append("}");
            }
            s.append("]}");
        }
        // 45 and 58 here, and 71 below, are the ordinals of the first three segments written out
        // by hand; they must change with the starting ordinal or perSegment.
        s.append("},\"Groups\":{\"").append(id()).append("\":{\"Tag\":\"N1\",\"S\":[45,58]}},");
        s.append("\"Messages\":{\"850_004010ASCX12\":{\"Format\":\"X12\",\"Version\":\"004010\",\"Model\":null,");
        s.append("\"Type\":\"850\",\"S\":[45,58,71]}},");
        s.append("\"Terms\":{").append(terms).append("},");
        s.append("\"Rules\":[{\"Id\":1,\"SubRules\":[{\"Elements\":[45,2]},{\"Elements\":[58,3]}]}],");
        // The first ordinal not in use: 45 + 1500 * 13 = 19545.
        s.append("\"OrdinalIndex\":").append(num(ordinal)).append("}");
        return s;
    }();
    return doc;
}

// For benchmarks that read Document() once per iteration; call it after the loop, when the
// iteration count is final. MB here means 1,000,000 bytes.
void Report(benchmark::State& state) {
    const double bytes = static_cast<double>(Document().size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.counters["doc_MB"] = static_cast<double>(Document().size()) / 1e6;
}

void BM_FormatSetDocument(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        // The result goes out of scope inside the loop, so letting go of it is part of the
        // measured time.
        auto set = FSetContext::Default().Read(doc);
        benchmark::DoNotOptimize(set.get());
    }
    Report(state);
}
BENCHMARK(BM_FormatSetDocument)->Unit(benchmark::kMillisecond);

// A template of the size the format service hands out (the 850 fixture).
void BM_FormatSetFixture850(benchmark::State& state) {
    std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/850_004010.json", std::ios::binary);
    const std::string doc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that can't be opened also reads as empty, so one test covers both. The benchmark must
    // return before its loop once it is marked as skipped.
    if (doc.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        auto set = FSetContext::Default().Read(doc);
        benchmark::DoNotOptimize(set.get());
    }
    // Worked out here because Report uses the size of the generated document, not of this fixture.
    const double bytes = static_cast<double>(doc.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormatSetFixture850)->Unit(benchmark::kMicrosecond);

void BM_JsonReaderTokens(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        // A reader is used up by one pass, so each iteration makes a new one over the same text.
        JsonReader reader(doc);
        size_t tokens = 0;
        while (reader.Read()) ++tokens;
        // Keeps the compiler from dropping the count, and with it the work of the loop.
        benchmark::DoNotOptimize(tokens);
    }
    Report(state);
}
BENCHMARK(BM_JsonReaderTokens)->Unit(benchmark::kMillisecond);

// The base class's default handlers accept each event and do nothing, so the parser runs through
// the whole document and its own cost is what gets measured.
struct NullHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NullHandler> {};

// RapidJSON takes its parse flags as template arguments, so each mode is an instantiation of its
// own.
template <unsigned Flags>
void BM_RapidJsonSax(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        rapidjson::Reader reader;
        // Reads the string's bytes in place, bounded by the size given.
        rapidjson::MemoryStream stream(doc.data(), doc.size());
        NullHandler handler;
        const bool ok = !reader.Parse<Flags>(stream, handler).IsError();
        if (!ok) state.SkipWithError("RapidJSON refused the document");
    }
    Report(state);
}
// Both modes check the encoding of strings, so they differ just in how nesting is followed: with
// an explicit stack here, by recursive calls in the next.
BENCHMARK_TEMPLATE(BM_RapidJsonSax, rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag)
    ->Name("BM_RapidJsonSax/iterative")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RapidJsonSax, rapidjson::kParseValidateEncodingFlag)
    ->Name("BM_RapidJsonSax/recursive")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
