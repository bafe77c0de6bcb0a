// Mode-1 parse through the exported function of the built library (loaded
// with dlopen, as a host does) over two generated inputs of 64 MB each, built
// from the project's fixtures: purchase orders shaped like 850_sample.x12
// and HL-heavy ship notices shaped like 856_sample.x12. Beside each, a plain
// memchr scan for the segment terminator over the same bytes. Prints MB/s of
// X12 input for both, their ratio, and the peak resident memory of one
// parse measured in a child process of its own.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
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

void BM_Parse(benchmark::State& state) {
    const std::string& input = Input(static_cast<int>(state.range(0)));
    const Library& library = Library::Get();
    std::vector<std::uint8_t> output;
    // Sizes the output once, then warms up: the first touch of fresh memory
    // in a virtual machine costs far more than any later one.
    library.Parse(input, output);
    library.Parse(input, output);
    int json = 0;
    for (auto _ : state) {
        json = library.Parse(input, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["json_MB"] = static_cast<double>(json) / 1e6;
}

void BM_MemchrScan(benchmark::State& state) {
    const std::string& input = Input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::int64_t count = CountTerminators(input);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemchrScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One parse in a fresh child process: the input (held by the caller), a
// size query, then the parse into a buffer of the announced size.
std::string PeakMemory(int which, const char* name) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const std::string& input = Input(which);
        const Library& library = Library::Get();
        long before = PeakKilobytes();
        std::vector<std::uint8_t> output;
        int json = library.Parse(input, output);
        long after = PeakKilobytes();
        char line[512];
        int n = std::snprintf(line, sizeof line,
                              "%s: input %.1f MB, JSON %.1f MB; peak RSS %.1f MB (%.1f MB before parsing: the input "
                              "and the process); the size query and the parse into the caller's buffer added "
                              "%.1f MB = %.2f x JSON (the library's buffer and the caller's)\n",
                              name, input.size() / 1e6, json / 1e6, after / 1e3, before / 1e3, (after - before) / 1e3,
                              (after - before) * 1e3 / json);
        [[maybe_unused]] auto written = write(pipeFds[1], line, static_cast<std::size_t>(n));
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[512] = {};
    [[maybe_unused]] auto got = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Memory first, each in a child forked before this process has made any
    // input or parsed anything.
    const char* names[] = {"850-shaped purchase orders", "HL-heavy 856-shaped ship notices"};
    std::vector<std::string> memory;
    for (int which = 0; which < 2; ++which) memory.push_back(PeakMemory(which, names[which]));
    RatesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (int which = 0; which < 2; ++which) {
        const std::string arg = "/" + std::to_string(which);
        double parse = 0, scan = 0;
        for (auto& [name, rates] : reporter.Figures) {
            if (name.rfind("BM_Parse" + arg, 0) == 0) parse = rates.bytesPerSecond / 1e6;
            if (name.rfind("BM_MemchrScan" + arg, 0) == 0) scan = rates.bytesPerSecond / 1e6;
        }
        if (parse > 0 && scan > 0)
            std::printf("%s: parse %.0f MB/s, memchr scan %.0f MB/s, parse/scan = 1/%.1f\n", names[which], parse, scan,
                        scan / parse);
    }
    for (const std::string& line : memory) std::fputs(line.c_str(), stdout);
    return 0;
}
