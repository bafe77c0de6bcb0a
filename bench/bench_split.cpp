// A split of a generated input of at least 1 GB (made here, in memory; never
// stored), rule "ST", through the exported functions as a host calls them:
// start_split, then split and get_result until the last part. Prints the
// input's size, the parts, the time, and the peak resident memory of the
// split itself: the kernel's high-water mark is reset once the input is made,
// so the figure is the caller's input plus what the split added (one part,
// the host's buffer for it and the document's skeleton), which must not grow
// with the input.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "x12tools.h"

namespace {

// A memory figure of this process in kB from /proc: "VmHWM:" (the peak
// resident set) or "VmRSS:" (the current one).
long StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

// Resets VmHWM to the current resident set (Linux 4.0 and later).
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t target = argc > 1 ? std::stoull(argv[1]) << 20 : std::size_t{1} << 30;
    const BenchInputs::Library& library = BenchInputs::Library::Get();
    const std::string input = BenchInputs::PurchaseOrders(target);
    const std::string config = R"({"split":{"segment_id":"ST"}})";

    const long before = StatusKilobytes("VmRSS:");
    const bool reset = ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    if (library.start_split(reinterpret_cast<const std::uint8_t*>(input.data()), static_cast<int>(input.size()), 1,
                            reinterpret_cast<const std::uint8_t*>(config.data()), static_cast<int>(config.size())) != 0)
        throw std::runtime_error("start_split failed");
    std::vector<std::uint8_t> part;
    std::int64_t parts = 0, partBytes = 0, largest = 0, finalBytes = 0;
    for (;;) {
        int total = 0, jsonLength = 0;
        std::uint8_t done = 0;
        const int status = library.split(&total, &jsonLength, &done);
        if (status != X12TOOLS_OK) throw std::runtime_error("split failed: " + std::to_string(status));
        if (static_cast<std::size_t>(total) > part.size()) part.resize(static_cast<std::size_t>(total));
        if (library.get_result(part.data(), total) != X12TOOLS_OK) throw std::runtime_error("get_result failed");
        if (done) {
            finalBytes = total;
            break;
        }
        ++parts;
        partBytes += total;
        if (total > largest) largest = total;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKilobytes("VmHWM:");

    std::printf("split of %.1f MB of 850-shaped purchase orders, rule ST: %lld parts (%.1f MB of JSON, largest %lld "
                "bytes), final document %lld bytes, %.2f s (%.0f MB/s of X12)\n",
                input.size() / 1e6, static_cast<long long>(parts), partBytes / 1e6, static_cast<long long>(largest),
                static_cast<long long>(finalBytes), seconds, input.size() / 1e6 / seconds);
    if (reset)
        std::printf("peak resident memory during the split: %.1f MB; before it (the input and the process) %.1f MB; "
                    "the split added %.1f MB\n",
                    peak / 1e3, before / 1e3, (peak - before) / 1e3);
    else
        std::printf("peak resident memory: %.1f MB (could not reset the high-water mark: it includes making the "
                    "input)\n",
                    peak / 1e3);
    return 0;
}
