// build (JSON back to X12) through the exported function of the built
// library, over the JSON that mode-1 parse makes of the two generated 64 MB
// inputs, beside mode-1 parse of the same X12 in the same run; and merge, one
// segment per call with its get_result, over the same JSON. Prints build's
// MB/s of JSON read and of X12 written, parse's MB/s of X12, the ratio of
// build to parse in MB/s of the same X12 bytes, and the time per segment of
// merge beside build.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchInputs.h"
#include "x12tools.h"

namespace {

using namespace BenchFigures;
using BenchInputs::Input;
using BenchInputs::Library;

const char* const kNames[] = {"850-shaped purchase orders", "HL-heavy 856-shaped ship notices"};

// The parse JSON of each input, made once.
const std::string& Json(int which) {
    static std::string json[2];
    if (json[which].empty()) {
        std::vector<std::uint8_t> output;
        const int size = Library::Get().Parse(Input(which), output);
        json[which].assign(reinterpret_cast<const char*>(output.data()), static_cast<std::size_t>(size));
    }
    return json[which];
}

// Builds into the caller's buffer with the postfix of the inputs' line ends.
int Build(const std::string& json, std::vector<std::uint8_t>& output) {
    const Library& library = Library::Get();
    int written = 0;
    for (;;) {
        const int status = library.build(reinterpret_cast<const std::uint8_t*>(json.data()),
                                         static_cast<int>(json.size()), "\n", output.data(),
                                         static_cast<int>(output.size()), &written);
        if (status == X12TOOLS_OK) return written;
        if (status != X12TOOLS_BUFFER_TOO_SMALL) throw std::runtime_error("build failed: " + std::to_string(status));
        output.resize(static_cast<std::size_t>(written));
    }
}

void BM_Parse(benchmark::State& state) {
    const std::string& input = Input(static_cast<int>(state.range(0)));
    const Library& library = Library::Get();
    std::vector<std::uint8_t> output;
    library.Parse(input, output);
    library.Parse(input, output);
    for (auto _ : state) {
        library.Parse(input, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Build(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& json = Json(which);
    std::vector<std::uint8_t> output;
    int written = Build(json, output);
    if (static_cast<std::size_t>(written) != Input(which).size() ||
        std::memcmp(output.data(), Input(which).data(), Input(which).size()) != 0)
        throw std::runtime_error("build did not give the parsed input back");
    for (auto _ : state) {
        written = Build(json, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
    state.counters["x12_bytes_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * written, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * CountTerminators(Input(which)));
}

// Every segment through merge and get_result, as a host takes them.
void BM_Merge(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& json = Json(which);
    const Library& library = Library::Get();
    std::vector<std::uint8_t> segment(4096);
    std::int64_t segments = 0;
    for (auto _ : state) {
        if (library.start_merge(reinterpret_cast<const std::uint8_t*>(json.data()), static_cast<int>(json.size())) != 0)
            throw std::runtime_error("start_merge failed");
        for (;;) {
            int length = 0;
            if (library.merge(&length) != X12TOOLS_OK) throw std::runtime_error("merge failed");
            if (length == 0) break;
            if (static_cast<std::size_t>(length) > segment.size()) segment.resize(static_cast<std::size_t>(length));
            if (library.get_result(segment.data(), length) != X12TOOLS_OK) throw std::runtime_error("get_result failed");
            ++segments;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
    state.SetItemsProcessed(segments);
}

BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Build)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Merge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (int which = 0; which < 2; ++which) {
        const std::string arg = "/" + std::to_string(which);
        Rates parse, build, merge;
        double x12Rate = 0;
        for (auto& [name, rates] : reporter.Figures) {
            if (name.rfind("BM_Parse" + arg, 0) == 0) parse = rates;
            if (name.rfind("BM_Build" + arg, 0) == 0) build = rates;
            if (name.rfind("BM_Merge" + arg, 0) == 0) merge = rates;
        }
        if (build.bytesPerSecond <= 0 || parse.bytesPerSecond <= 0) continue;
        const double jsonBytes = static_cast<double>(Json(which).size());
        const double x12Bytes = static_cast<double>(Input(which).size());
        x12Rate = build.bytesPerSecond * x12Bytes / jsonBytes;
        std::printf("%s (X12 %.1f MB, JSON %.1f MB = %.1f x): build reads JSON at %.0f MB/s and writes X12 at %.0f MB/s; "
                    "parse reads X12 at %.0f MB/s; build/parse in MB/s of the same X12 = %.2f\n",
                    kNames[which], x12Bytes / 1e6, jsonBytes / 1e6, jsonBytes / x12Bytes, build.bytesPerSecond / 1e6,
                    x12Rate / 1e6, parse.bytesPerSecond / 1e6, x12Rate / parse.bytesPerSecond);
        if (merge.itemsPerSecond > 0 && build.itemsPerSecond > 0)
            std::printf("  per segment: build %.0f ns, merge with get_result %.0f ns (%.2f x build)\n",
                        1e9 / build.itemsPerSecond, 1e9 / merge.itemsPerSecond,
                        build.itemsPerSecond / merge.itemsPerSecond);
    }
    return 0;
}
