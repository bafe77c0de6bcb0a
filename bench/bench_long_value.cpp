// Peak resident memory of one long value against the same bytes spread over
// many segments, through the exported functions of the built library (loaded
// with dlopen, as a host does). The input is the 850 fixture's envelope around
// one transaction set whose REF segments carry the bytes in REF03: either one
// REF with a single value of the whole size, or 1,024 REFs with a 1,024th of
// it each. Each is parsed in mode 1 and mode 2 and split at ST in mode 1 and
// mode 2, every run in a child process of its own; the figure is what the run
// added to the peak above the input. A long value should cost no more than
// about what the same bytes cost in many segments.
//
//   bench_long_value [MB ...]   sizes of the value in MB (default 64)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "x12tools.h"

namespace {

using BenchInputs::Fixture;
using BenchInputs::Library;

constexpr int kSegments = 1024;

// The envelope of the 850 fixture around one set: `segments` REFs whose
// REF03 values hold `valueBytes` bytes between them (text without any byte
// that needs escaping or separates anything).
std::string Input(std::size_t valueBytes, int segments) {
    const std::string sample = Fixture("850_sample.x12");
    std::string s = sample.substr(0, sample.find("ST*"));
    s.reserve(s.size() + valueBytes + static_cast<std::size_t>(segments) * 16 + 256);
    s += "ST*850*0001~\nBEG*00*SA*PO-1001**20261215~\n";
    static constexpr char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnopqrstuvwxyz.";
    const std::size_t each = valueBytes / static_cast<std::size_t>(segments);
    for (int segment = 0; segment < segments; ++segment) {
        s += "REF*ZZ*ID*";
        const std::size_t length = segment + 1 == segments ? valueBytes - each * (segments - 1) : each;
        for (std::size_t i = 0; i < length; ++i) s.push_back(kText[(i + static_cast<std::size_t>(segment)) % (sizeof kText - 1)]);
        s += "~\n";
    }
    s += "SE*" + std::to_string(segments + 3) + "*0001~\nGE*1*1~\nIEA*1*000000001~\n";
    return s;
}

// Kilobytes from a line of /proc/self/status ("VmHWM:", "VmRSS:"); -1 if absent.
long StatusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Resets the peak to what is resident now; false where the system does not offer it.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

enum class Call { Parse1, Parse2, Split1, Split2 };
const char* const kCallNames[] = {"parse mode 1", "parse mode 2", "split mode 1", "split mode 2"};

// Runs the call over the input; answers the bytes handed to the host.
std::size_t Run(const Library& library, const std::string& input, Call call) {
    if (call == Call::Parse1 || call == Call::Parse2) {
        std::vector<std::uint8_t> output;
        return static_cast<std::size_t>(library.Parse(input, output, call == Call::Parse1 ? 1 : 2));
    }
    static constexpr char kConfig[] = R"({"split":{"segment_id":"ST"}})";
    const int status = library.start_split(reinterpret_cast<const std::uint8_t*>(input.data()),
                                           static_cast<int>(input.size()), call == Call::Split1 ? 1 : 2,
                                           reinterpret_cast<const std::uint8_t*>(kConfig), sizeof kConfig - 1);
    if (status != X12TOOLS_OK) throw std::runtime_error("start_split failed: " + std::to_string(status));
    std::size_t handed = 0;
    std::vector<std::uint8_t> part;
    for (std::uint8_t last = 0; !last;) {
        int total = 0, jsonLength = 0;
        if (const int code = library.split(&total, &jsonLength, &last))
            throw std::runtime_error("split failed: " + std::to_string(code));
        part.assign(static_cast<std::size_t>(total), 0);
        if (const int code = library.get_result(part.data(), total))
            throw std::runtime_error("get_result failed: " + std::to_string(code));
        handed += static_cast<std::size_t>(total);
    }
    return handed;
}

struct Figure {
    double input = 0;   // MB of X12
    double added = 0;   // MB the call added to the peak above the input
    double output = 0;  // MB handed to the host
};

// One call in a fresh child process: the input is made there, the peak reset
// (or, where that is not offered, taken as it stands), then the call runs.
Figure Measure(std::size_t valueBytes, int segments, Call call) {
    const std::string line = BenchFigures::InChildProcess([valueBytes, segments, call] {
        const Library& library = Library::Get();
        const std::string input = Input(valueBytes, segments);
        const long before = ResetPeak() ? StatusKilobytes("VmRSS:") : StatusKilobytes("VmHWM:");
        const std::size_t output = Run(library, input, call);
        const long after = StatusKilobytes("VmHWM:");
        char text[128];
        const int n = std::snprintf(text, sizeof text, "%.1f %.1f %.1f", input.size() / 1e6, (after - before) / 1e3,
                                    output / 1e6);
        return std::string(text, static_cast<std::size_t>(n));
    });
    Figure figure;
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &figure.input, &figure.added, &figure.output) != 3)
        std::fprintf(stderr, "%s failed in its child process\n", kCallNames[static_cast<int>(call)]);
    return figure;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes.push_back(64);
    std::printf("Peak resident memory a call adds above its input (MB): one value of the whole size against the "
                "same bytes in %d segments\n",
                kSegments);
    std::printf("%-8s %-14s %12s %12s %12s %8s\n", "value", "call", "one value", "segments", "output", "ratio");
    for (std::size_t megabytes : sizes) {
        const std::size_t bytes = megabytes << 20;
        for (Call call : {Call::Parse1, Call::Parse2, Call::Split1, Call::Split2}) {
            const Figure one = Measure(bytes, 1, call);
            const Figure many = Measure(bytes, kSegments, call);
            std::printf("%-8s %-14s %12.1f %12.1f %12.1f %8.2f\n", (std::to_string(megabytes) + " MB").c_str(),
                        kCallNames[static_cast<int>(call)], one.added, many.added, one.output,
                        many.added > 0 ? one.added / many.added : 0.0);
        }
    }
    return 0;
}
