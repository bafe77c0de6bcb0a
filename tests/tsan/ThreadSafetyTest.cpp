// Eight host threads parse while others replace and drop the templates map,
// open and close the log file and ask for error texts. Built with
// ThreadSanitizer, so a data race in the process state, the output memory
// kept between parses or the log file fails the run even when every output
// happens to come out right.
//
// What "equal to the single-threaded output" means here: each parse answers
// either exactly what the same parse answered before any other thread ran
// (its status, and for status 0 every byte of its output), or 615 when a
// clear_cache had just dropped the map as the parse took it. Nothing in
// between: not 201 (a map seen half made), not 501, not a document that
// differs by a byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HostLibrary.h"

namespace {

struct Expected {
    std::string input;
    int status = -1;
    std::string output;
};

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome ParseOnce(const HostLibrary& x, const std::string& input, std::vector<std::uint8_t>& buffer) {
    Outcome o;
    int total = 0;
    int jsonLength = 0;
    o.status = x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_PARSE, nullptr, 0, buffer.data(),
                       static_cast<int>(buffer.size()), &total, &jsonLength);
    if (o.status == X12TOOLS_OK) o.output.assign(reinterpret_cast<const char*>(buffer.data()), total);
    return o;
}

}  // namespace

TEST(ThreadSafety, ParsesMatchTheSingleThreadedOnesWhileTheStateChanges) {
    const HostLibrary& x = HostLibrary::Get();
    const std::string map = FixtureMap();
    ASSERT_EQ(x.ClearCache(), X12TOOLS_OK);
    ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);

    // The inputs: the fixtures, one that fails on a data error (no output),
    // one whose ISA header cannot be read (501, logged when a log is open).
    std::vector<Expected> expected;
    for (const char* name : {"850_sample.x12", "856_sample.x12", "mixed_sample.x12"}) expected.push_back({Fixture(name), -1, {}});
    std::string unplaced = Fixture("850_sample.x12");
    unplaced.insert(unplaced.find("BEG*"), "ZZZ*1~");
    expected.push_back({unplaced, -1, {}});
    expected.push_back({"GS*PO*S*R~", -1, {}});
    std::vector<std::uint8_t> buffer(1 << 20);
    for (Expected& e : expected) {
        const Outcome o = ParseOnce(x, e.input, buffer);
        e.status = o.status;
        e.output = o.output;
    }
    ASSERT_EQ(expected[0].status, X12TOOLS_OK);
    ASSERT_EQ(expected[3].status, 102);
    ASSERT_EQ(expected[4].status, X12TOOLS_UNEXPECTED_ERROR);
    const std::vector<int> codes = {0, 1, 102, 501, 615, 9999};
    std::vector<std::string> texts;
    for (int code : codes) texts.push_back(ErrorText(code));

    const std::filesystem::path scratch = ScratchDirectory("threads");
    const std::string logPath = (scratch / "x12tools.log").string();

    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    others.emplace_back([&] {  // replaces the map, now and then drops everything
        for (int i = 0; !stop.load(); ++i) {
            if (i % 8 == 7) EXPECT_EQ(x.ClearCache(), X12TOOLS_OK);
            else EXPECT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    others.emplace_back([&] {  // opens and closes the log file
        while (!stop.load()) {
            const int opened = x.InitLogger(Bytes(logPath), Length(logPath), 4);
            EXPECT_EQ(opened, X12TOOLS_OK);
            std::this_thread::yield();
            EXPECT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
        }
    });
    others.emplace_back([&] {  // asks for error texts
        while (!stop.load())
            for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(ErrorText(codes[i]), texts[i]) << codes[i];
    });

    std::vector<std::thread> parsers;
    for (int t = 0; t < 8; ++t) {
        parsers.emplace_back([&, t] {
            std::vector<std::uint8_t> own(1 << 20);
            for (int round = 0; round < 40; ++round) {
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    const Expected& e = expected[(k + static_cast<std::size_t>(t)) % expected.size()];
                    const Outcome o = ParseOnce(x, e.input, own);
                    if (o.status == X12TOOLS_MAP_NOT_SET) continue;
                    EXPECT_EQ(o.status, e.status) << "thread " << t << ", input " << e.input.substr(0, 40);
                    EXPECT_TRUE(o.output == e.output) << "thread " << t << ": the output differs";
                }
            }
        });
    }
    for (std::thread& p : parsers) p.join();
    stop = true;
    for (std::thread& o : others) o.join();
    x.ShutdownLogger();
    x.ClearCache();
    std::filesystem::remove_all(scratch);
}
