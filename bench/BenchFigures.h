#pragma once
// What the benchmark executables share: the size of their generated inputs,
// the memchr baseline each reader is held against, the delimiters of their
// X12 texts, a reporter that keeps every run's rates for the summary a
// benchmark prints after its table, and a child process for one figure.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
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

// Runs `work` in a child process forked for it and answers the line it made
// (empty when the child failed), so that a peak-memory figure belongs to that
// one piece of work alone.
inline std::string InChildProcess(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        try {
            const std::string line = work();
            [[maybe_unused]] auto written = write(pipeFds[1], line.data(), line.size());
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line : std::string();
}

}  // namespace BenchFigures
