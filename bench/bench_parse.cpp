// Parse through the exported function of the built library (loaded with
// dlopen, as a host does) over two generated inputs of 64 MB each, built from
// the project's fixtures: purchase orders shaped like 850_sample.x12 and
// HL-heavy ship notices shaped like 856_sample.x12. Each input is parsed in
// mode 1 (data JSON), mode 2 (data JSON and validation at the default
// SNIP level 2) and mode 3 (and the acknowledgment), beside a plain memchr scan for the segment terminator over
// the same bytes. Prints MB/s of X12 input for each, the ratios, and the
// peak resident memory of one parse in each mode, measured in a child
// process of its own.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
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

// Args: the input (0 purchase orders, 1 ship notices) and the mode.
void BM_Parse(benchmark::State& state) {
    const std::string& input = Input(static_cast<int>(state.range(0)));
    const int mode = static_cast<int>(state.range(1));
    const Library& library = Library::Get();
    std::vector<std::uint8_t> output;
    // Sizes the output once, then warms up: the first touch of fresh memory
    // in a virtual machine costs far more than any later one.
    library.Parse(input, output, mode);
    library.Parse(input, output, mode);
    int total = 0;
    for (auto _ : state) {
        total = library.Parse(input, output, mode);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["output_MB"] = static_cast<double>(total) / 1e6;
}

void BM_MemchrScan(benchmark::State& state) {
    const std::string& input = Input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::int64_t count = CountTerminators(input);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_Parse)->Args({0, 1})->Args({0, 2})->Args({0, 3})->Args({1, 1})->Args({1, 2})->Args({1, 3})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemchrScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Memory {
    double before = 0;  // MB resident before parsing: the input and the process
    double added = 0;   // MB the size query and the parse added
    double output = 0;  // MB written
    double data = 0;    // MB of data JSON
    std::string validation;  // the start of the validation result, in mode 2
};

// One parse in a fresh child process: the input (held by the caller), a size
// query, then the parse into a buffer of the announced size.
Memory PeakMemory(int which, int mode) {
    const std::string line = InChildProcess([which, mode] {
        const std::string& input = Input(which);
        const Library& library = Library::Get();
        const long before = PeakKilobytes();
        std::vector<std::uint8_t> output;
        int jsonLength = 0;
        const int total = library.Parse(input, output, mode, &jsonLength);
        const long after = PeakKilobytes();
        const int data = mode == 1 ? total : jsonLength;
        const std::string validation(reinterpret_cast<const char*>(output.data()) + data,
                                     std::min<std::size_t>(static_cast<std::size_t>(total - data), 60));
        char text[512];
        const int n = std::snprintf(text, sizeof text, "%.1f %.1f %.1f %.1f %s", before / 1e3, (after - before) / 1e3,
                                    total / 1e6, data / 1e6, validation.c_str());
        return std::string(text, static_cast<std::size_t>(n));
    });
    Memory m;
    int used = 0;
    std::sscanf(line.c_str(), "%lf %lf %lf %lf %n", &m.before, &m.added, &m.output, &m.data, &used);
    m.validation = line.c_str() + used;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Memory first, each in a child forked before this process has made any
    // input or parsed anything.
    const char* names[] = {"850-shaped purchase orders", "HL-heavy 856-shaped ship notices"};
    Memory memory[2][3];
    for (int which = 0; which < 2; ++which)
        for (int mode : {1, 2}) memory[which][mode] = PeakMemory(which, mode);
    RatesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (int which = 0; which < 2; ++which) {
        const std::string arg = "/" + std::to_string(which);
        double parse[4] = {0, 0, 0, 0}, scan = 0;
        for (auto& [name, rates] : reporter.Figures) {
            for (int mode : {1, 2, 3})
                if (name.rfind("BM_Parse" + arg + "/" + std::to_string(mode), 0) == 0)
                    parse[mode] = rates.bytesPerSecond / 1e6;
            if (name.rfind("BM_MemchrScan" + arg, 0) == 0) scan = rates.bytesPerSecond / 1e6;
        }
        if (parse[1] > 0 && parse[2] > 0 && parse[3] > 0 && scan > 0)
            std::printf("%s: mode 1 %.0f MB/s, mode 2 %.0f MB/s (%.2f of mode 1), mode 3 %.0f MB/s (%.2f of mode 2), "
                        "memchr scan %.0f MB/s, mode 1/scan = 1/%.1f\n",
                        names[which], parse[1], parse[2], parse[2] / parse[1], parse[3], parse[3] / parse[2], scan,
                        scan / parse[1]);
    }
    for (int which = 0; which < 2; ++which) {
        const std::string& input = Input(which);
        const double segments = static_cast<double>(CountTerminators(input));
        const Memory& one = memory[which][1];
        const Memory& two = memory[which][2];
        std::printf("%s: input %.1f MB, %.0f segments, %.1f MB resident before parsing (the input and the "
                    "process)\n",
                    names[which], input.size() / 1e6, segments, one.before);
        std::printf("  mode 1 added %.1f MB to the peak for %.1f MB of JSON (%.2f x JSON: the library's buffer and "
                    "the caller's)\n",
                    one.added, one.output, one.added / one.output);
        std::printf("  mode 2 added %.1f MB for %.1f MB of output: %.1f MB more than mode 1, %.1f bytes per segment "
                    "(placement map, envelope records, validation result); result %s...\n",
                    two.added, two.output, two.added - one.added, (two.added - one.added) * 1e6 / segments,
                    two.validation.c_str());
    }
    return 0;
}
