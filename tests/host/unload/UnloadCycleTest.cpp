// Runs in a process of its own: nothing else may hold the library loaded,
// or dlclose would not unload it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../HostLibrary.h"

// Under AddressSanitizer each load of the instrumented library costs the
// sanitizer itself about 1.5 MB it never gives back, so resident memory
// cannot stay flat there; LeakSanitizer, run at exit, reports instead
// whatever the unloaded library left on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeasurable = false;
#else
constexpr bool kResidentMemoryMeasurable = true;
#endif

namespace {

std::size_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    if (statm) std::fclose(statm);
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// One interchange of many small purchase orders: its JSON is about 5 times
// the input, so the library's output runs on its own mapping.
std::string LargeInterchange(int sets) {
    std::string x12 = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*"
                      "000000001*0*T*:~GS*PO*S*R*20261217*0930*1*X*004010~";
    const std::string set = "ST*850*0001~BEG*00*SA*PO-1**20261215~REF*DP*038~N1*ST*ACME DISTRIBUTION*92*0042~"
                            "PO1*1*12*EA*3.50*PE*VP*WIDGET-A*UP*012345678901~PID*F****BLUE WIDGET~SE*7*0001~";
    x12.reserve(x12.size() + set.size() * static_cast<std::size_t>(sets) + 64);
    for (int i = 0; i < sets; ++i) x12 += set;
    x12 += "GE*";
    x12 += std::to_string(sets) + "*1~IEA*1*000000001~";
    return x12;
}

}  // namespace

// A host that loads the library, parses and unloads it, over and over, keeps
// nothing of it: resident memory (the output mapping and its spare, the
// process state, the HTTP client) and open descriptors (the log file) stay
// flat, and each dlclose really unloads the library. The slack (16 MB)
// covers the allocator's and the loader's own caches.
TEST(Unload, LoadParseUnloadCyclesKeepNothing) {
    ASSERT_FALSE(HostLibrary::IsLoaded()) << "the library must not be loaded by anything else in this process";
    constexpr int kCycles = 30;
    constexpr int kWarmUp = 5;  // first cycles fill the allocator's and the loader's caches
    constexpr std::size_t kSlack = 16u << 20;

    const std::string input = LargeInterchange(12000);
    // A subscription key makes the web service the map's fall-back, which
    // sets up libcurl; the map serves the 850, so no request is sent.
    const std::string map = R"({"default":"unload-test-key","maps":{"850:004010":{"type":1,)"
                            R"("name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
    const auto dir = ScratchDirectory("unload");
    std::filesystem::create_directories(dir);
    const std::string log = (dir / "x.log").string();
    std::vector<std::uint8_t> output;

    std::size_t residentAfterWarmUp = 0, descriptorsAfterWarmUp = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        const HostLibrary x = HostLibrary::Open();
        ASSERT_EQ(x.InitLogger(Bytes(log), Length(log), 4), X12TOOLS_OK);
        ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
        int total = 0, jsonLength = 0;
        if (output.empty()) {
            ASSERT_EQ(x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_PARSE, nullptr, 0, nullptr, 0, &total,
                              &jsonLength),
                      X12TOOLS_BUFFER_TOO_SMALL);
            // Keeping one output per cycle would add up to over ten times the slack.
            ASSERT_GT(static_cast<std::size_t>(total) * (kCycles - kWarmUp), 10 * kSlack);
            output.resize(static_cast<std::size_t>(total));
        }
        ASSERT_EQ(x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_PARSE, nullptr, 0, output.data(),
                          static_cast<int>(output.size()), &total, &jsonLength),
                  X12TOOLS_OK);
        EXPECT_FALSE(ErrorText(X12TOOLS_UNEXPECTED_ERROR, x).empty());  // builds the error catalogue
        ASSERT_EQ(dlclose(x.Handle), 0) << dlerror();
        ASSERT_FALSE(HostLibrary::IsLoaded()) << "dlclose did not unload the library";
        if (cycle + 1 == kWarmUp) {
            residentAfterWarmUp = ResidentBytes();
            descriptorsAfterWarmUp = OpenDescriptors();
        }
    }
    if (kResidentMemoryMeasurable) {
        EXPECT_LE(ResidentBytes(), residentAfterWarmUp + kSlack)
            << "resident after the warm-up: " << residentAfterWarmUp << " bytes";
    }
    EXPECT_EQ(OpenDescriptors(), descriptorsAfterWarmUp);
    std::filesystem::remove_all(dir);
}
