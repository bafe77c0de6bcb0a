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
#include "x12tools.h"

namespace {

using namespace BenchFigures;

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read fixture " + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the fixture from `from` (inclusive) up to `to` (exclusive).
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    std::size_t a = text.find(from);
    std::size_t b = text.find(to, a);
    if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("fixture shape changed");
    return text.substr(a, b - a);
}

// The 850 fixture's header, its first transaction set repeated, its trailer.
std::string PurchaseOrders() {
    const std::string sample = Fixture("850_sample.x12");
    const std::string head = sample.substr(0, sample.find("ST*"));
    const std::string set = Between(sample, "ST*850*0001", "ST*850*0002");
    std::string s = head;
    s.reserve(kTargetBytes + set.size() + 64);
    std::size_t sets = 0;
    while (s.size() < kTargetBytes) {
        s += set;
        ++sets;
    }
    s += "GE*" + std::to_string(sets) + "*1~\nIEA*1*000000001~\n";
    return s;
}

// Ship notices of 856_sample.x12's shape, each with 100 orders of 4 items:
// one HL segment in every three.
std::string ShipNotices() {
    const std::string sample = Fixture("856_sample.x12");
    const std::string head = sample.substr(0, sample.find("ST*"));
    const std::string shipment = Between(sample, "BSN*", "HL*2*");
    std::string s = head;
    s.reserve(kTargetBytes + (1u << 20));
    std::size_t sets = 0;
    while (s.size() < kTargetBytes) {
        const std::string control = std::to_string(1000 + sets);
        s += "ST*856*" + control + "~\n";
        s += shipment;
        int hl = 1;
        for (int order = 0; order < 100; ++order) {
            const int orderId = ++hl;
            s += "HL*" + std::to_string(orderId) + "*1*O*1~\nPRF*PO-" + std::to_string(order) + "***20261215~\n";
            for (int item = 0; item < 4; ++item) {
                s += "HL*" + std::to_string(++hl) + "*" + std::to_string(orderId) + "*I*0~\n";
                s += "LIN*" + std::to_string(item + 1) + "*VP*WIDGET-" + std::to_string(item) + "~\n";
                s += "SN1*" + std::to_string(item + 1) + "*12*EA~\n";
            }
        }
        s += "CTT*" + std::to_string(hl) + "~\nSE*0*" + control + "~\n";
        ++sets;
    }
    s += "GE*" + std::to_string(sets) + "*7~\nIEA*1*000000002~\n";
    return s;
}

const std::string& Input(int which) {
    if (which == 0) {
        static const std::string orders = PurchaseOrders();
        return orders;
    }
    static const std::string notices = ShipNotices();
    return notices;
}

struct Library {
    x12tools_parse_fn parse = nullptr;
    x12tools_set_map_fn set_map = nullptr;

    static const Library& Get() {
        static const Library library = [] {
            Library l;
            void* handle = dlopen(X12TOOLS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
            if (!handle) throw std::runtime_error(dlerror());
            l.parse = reinterpret_cast<x12tools_parse_fn>(dlsym(handle, "parse"));
            l.set_map = reinterpret_cast<x12tools_set_map_fn>(dlsym(handle, "set_map"));
            if (!l.parse || !l.set_map) throw std::runtime_error("exports missing");
            const std::string map =
                std::string(R"({"maps":{)") +
                R"("850:004010":{"type":1,"name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
                R"("856:004010":{"type":1,"name":"856_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
            int status = l.set_map(reinterpret_cast<const std::uint8_t*>(map.data()), static_cast<int>(map.size()));
            if (status != 0) throw std::runtime_error("set_map failed: " + std::to_string(status));
            return l;
        }();
        return library;
    }

    // Parses into a buffer the caller owns (sized once, as a host that knows
    // its inputs would); answers the JSON length.
    int Parse(const std::string& input, std::vector<std::uint8_t>& output) const {
        int total = 0, jsonLength = 0;
        for (;;) {
            int status = parse(reinterpret_cast<const std::uint8_t*>(input.data()), static_cast<int>(input.size()), 1,
                               nullptr, 0, output.data(), static_cast<int>(output.size()), &total, &jsonLength);
            if (status == X12TOOLS_OK) return total;
            if (status != X12TOOLS_BUFFER_TOO_SMALL) throw std::runtime_error("parse failed: " + std::to_string(status));
            output.resize(static_cast<std::size_t>(total));
        }
    }
};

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
