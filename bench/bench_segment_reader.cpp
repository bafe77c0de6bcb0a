// Segment cutting against a plain memchr scan for the terminator over the
// same bytes. Prints segments per second and MB/s of each, then the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "BenchFigures.h"
#include "x12/SegmentHelper.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;
using namespace BenchFigures;

namespace {

// A purchase-order-like interchange with segments of mixed lengths, each
// terminator followed by a line feed.
const std::string& Input() {
    // Built once, on the first call, and shared by the benchmarks, so all of them work from the
    // same text.
    static const std::string input = [] {
        std::string s =
            "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *210101*1200*^*00501*000000001*0*P*:~\n"
            "GS*PO*SENDER*RECEIVER*20210101*1200*1*X*005010~\n";
        // The loop tests the size only before adding a set, so the text can pass the target by one
        // set plus the trailer. The extra 4096 bytes hold that without a reallocation.
        s.reserve(kTargetBytes + 4096);
        for (int n = 0; s.size() < kTargetBytes; ++n) {
            s += "ST*850*" + std::to_string(n) + "~\n";
            s += "BEG*00*SA*PO" + std::to_string(n) + "**20210101~\n";
            s += "REF*DP*038~\nDTM*002*20210115~\n";
            s += "N1*ST*ACME DISTRIBUTION CENTER 0042*92*0042~\nN3*1200 INDUSTRIAL PARKWAY SOUTH~\n";
            s += "N4*SPRINGFIELD*IL*62704*US~\n";
            for (int line = 1; line <= 8; ++line)
                s += "PO1*" + std::to_string(line) + "*12*EA*4.75**UP*0012345678905*VN*ITEM" +
                     std::to_string(line) + "~\nPID*F****WIDGET, STAINLESS, 3/8 INCH~\n";
            // Seven segments before the lines, eight lines of two segments, then CTT and SE make
            // 25. The control number n repeats the one in ST.
            s += "CTT*8~\nSE*25*" + std::to_string(n) + "~\n";
        }
        s += "GE*1*1~\nIEA*1*000000001~\n";
        return s;
    }();
    return input;
}

// The caller passes segments summed over all iterations, while the bytes are worked out here as
// iterations times the input size. Both rates therefore cover the whole run.
void Report(benchmark::State& state, std::int64_t segments) {
    state.SetItemsProcessed(segments);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Input().size()));
}

void BM_MemchrScan(benchmark::State& state) {
    const std::string& input = Input();
    std::int64_t total = 0;
    for (auto _ : state) {
        std::int64_t count = CountTerminators(input);
        benchmark::DoNotOptimize(count);
        total += count;
    }
    Report(state, total);
}

void BM_CutSegments(benchmark::State& state) {
    const std::string& input = Input();
    std::int64_t total = 0;
    for (auto _ : state) {
        // A reader is used up by one pass, so each iteration makes its own and its construction is
        // part of the measured time.
        X12Reader reader(input);
        std::int64_t count = 0;
        std::size_t bytes = 0;
        std::string_view segment;
        while (reader.NextSegment(segment)) {
            bytes += segment.size();
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        total += count;
    }
    Report(state, total);
}

void BM_CutSegmentsAndTags(benchmark::State& state) {
    const std::string& input = Input();
    std::int64_t total = 0;
    for (auto _ : state) {
        X12Reader reader(input);
        // This reference comes from the reader, so it is taken anew with each reader and used only
        // while that one exists.
        const Separators& separators = reader.Separators();
        std::int64_t count = 0;
        std::size_t bytes = 0;
        std::string_view segment;
        while (reader.NextSegment(segment)) {
            // Empty segments are skipped before the tag is read and are not counted, so the index
            // given to ReadTag numbers the non-empty segments from 0.
            if (segment.empty()) continue;
            bytes += SegmentHelper::ReadTag(segment, separators, static_cast<int>(count)).size();
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        total += count;
    }
    Report(state, total);
}

// The same text as UTF-16 LE: transcoded block by block (MB/s of the UTF-8 text).
void BM_CutSegmentsUtf16(benchmark::State& state) {
    static const std::string utf16 = [] {
        // The byte order mark FF FE comes first, then each character as its byte followed by a
        // zero byte: S becomes 53 00. This widening is valid only while the input is pure ASCII.
        std::string s = "\xFF\xFE";
        s.reserve(2 + Input().size() * 2);
        for (char c : Input()) {
            s.push_back(c);
            s.push_back('\0');
        }
        return s;
    }();
    std::int64_t total = 0;
    for (auto _ : state) {
        X12Reader reader(utf16);
        std::int64_t count = 0;
        while (reader.ReadSegment()) ++count;
        total += count;
    }
    Report(state, total);
}

// main looks this benchmark up by name as the base of its ratios, so renaming it means changing
// the lookup too.
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutSegmentsAndTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutSegmentsUtf16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Asking for the size here also builds the input before any benchmark starts.
    std::printf("input: %.1f MB of UTF-8 X12\n", Input().size() / 1e6);
    RatesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto scan = reporter.Figures.find("BM_MemchrScan");
    std::printf("\n%-24s %14s %10s %8s\n", "", "segments/s", "MB/s", "vs scan");
    for (const auto& [name, figures] : reporter.Figures) {
        // Throughput relative to the scan: 500 MB/s against 2000 MB/s prints 0.25. If the scan did
        // not run, for instance because a filter left it out, the column shows 0.00 instead of
        // dividing by zero.
        const double ratio = scan != reporter.Figures.end() && scan->second.bytesPerSecond > 0
                                 ? figures.bytesPerSecond / scan->second.bytesPerSecond
                                 : 0.0;
        std::printf("%-24s %14.0f %10.1f %8.2f\n", name.c_str(), figures.itemsPerSecond,
                    figures.bytesPerSecond / 1e6, ratio);
    }
    benchmark::Shutdown();
    return 0;
}
