#pragma once
// What the benchmark executables share: the size of their generated inputs,
// the memchr baseline each reader is held against, the delimiters of their
// X12 texts, and a reporter that keeps every run's rates for the summary a
// benchmark prints after its table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Separators.h"

namespace BenchFigures {

// The delimiters of the benchmarks' X12 texts: ~ * and :.
inline Rov::Uridodu::Separators StarSeparators() {
    Rov::Uridodu::Separators separators;
    separators.Segment = U'~';
    separators.DataElement = U'*';
    separators.ComponentDataElement = U':';
    return separators;
}

// Large enough that a run is dominated by reading, not by start-up.
inline constexpr std::size_t kTargetBytes = 64u << 20;

// Segments in input counted by a plain memchr for the terminator: the
// fastest any reader could cut them.
inline std::int64_t CountTerminators(std::string_view input, char terminator = '~') {
    const char* p = input.data();
    const char* end = p + input.size();
    std::int64_t count = 0;
    while (const void* hit = std::memchr(p, terminator, static_cast<std::size_t>(end - p))) {
        p = static_cast<const char*>(hit) + 1;
        ++count;
    }
    return count;
}

struct Rates {
    double bytesPerSecond = 0;
    double itemsPerSecond = 0;
};

// Prints as the console reporter does and keeps each benchmark's rates.
class RatesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            Rates& rates = Figures[run.benchmark_name()];
            const auto bytes = run.counters.find("bytes_per_second");
            const auto items = run.counters.find("items_per_second");
            if (bytes != run.counters.end()) rates.bytesPerSecond = bytes->second.value;
            if (items != run.counters.end()) rates.itemsPerSecond = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Rates> Figures;  // by benchmark name
};

}  // namespace BenchFigures
