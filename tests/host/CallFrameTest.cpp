/*
 * Calls the library's exports through the function pointers of HostLibrary and checks their status
 * codes, error texts and out-values. The library is loaded once for the whole process and keeps
 * its map, split, merge and pending result between calls, so the fixture clears that state around
 * each test. No test here sets a map successfully, which is why a parse whose arguments pass the
 * first checks ends with the map-not-set code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HostLibrary.h"

namespace {

class CallFrame : public testing::Test {
protected:
    const HostLibrary& x = HostLibrary::Get();
    // A fatal failure here makes gtest skip the test body, so no test runs on state left by an
    // earlier one.
    void SetUp() override { ASSERT_EQ(x.ClearCache(), X12TOOLS_OK); }
    void TearDown() override { x.ClearCache(); }
};

const std::string kX12 = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *"
                         "261215*0448*^*00501*000000001*0*T*:~IEA*0*000000001~";
const std::string kSupportTail = " and include a sample project/file to reproduce the issue";

}  // namespace

TEST_F(CallFrame, AppVersion) {
    // The start value differs from the expected 100, so the check proves that the call wrote it.
    int version = -7;
    EXPECT_EQ(x.GetAppVersion(&version), X12TOOLS_OK);
    EXPECT_EQ(version, 100);
    EXPECT_EQ(x.GetAppVersion(nullptr), X12TOOLS_OUTPUT_NULL);
}

TEST_F(CallFrame, ErrorTexts) {
    EXPECT_EQ(ErrorText(0), "All good, rejoice!");
    EXPECT_EQ(ErrorText(1), "The suggested output buffer size is too small");
    EXPECT_EQ(ErrorText(202), "Transaction set trailer missing");
    EXPECT_EQ(ErrorText(615), "Models map must be set before parsing or splitting");
    const std::string unexpected = ErrorText(501);
    const std::string start = "Unexpected error! Contact ";
    ASSERT_EQ(unexpected.rfind(start, 0), 0u) << unexpected;
    ASSERT_TRUE(unexpected.ends_with(kSupportTail)) << unexpected;
    // Cuts out what stands between the fixed start and tail, so the test need not spell the
    // address. Both assertions above must hold first, because the length is found by subtracting
    // the sizes of both ends.
    const std::string address = unexpected.substr(start.size(), unexpected.size() - start.size() - kSupportTail.size());
    EXPECT_FALSE(address.empty());
    // Codes without a text of their own, negative or in a gap between known codes, fall back to
    // "Contact " and the same address.
    for (int missing : {9999, -1, 209, 620}) EXPECT_EQ(ErrorText(missing), "Contact " + address) << missing;
}

TEST_F(CallFrame, ErrorTextIsANewAllocationEachCall) {
    char* a = x.GetError(0);
    char* b = x.GetError(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both texts must still be held here: if the first were freed before the second call, the
    // allocator could hand out the same address again.
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, b);
    std::free(a);
    std::free(b);
}

// Each failing check returns its code before writing any out-value.
TEST_F(CallFrame, ArgumentChecksInOrderLeaveOutValuesUntouched) {
    std::uint8_t out[16];
    const std::string cfg = R"({"split":{"segment_id":"ST"}})";
    const std::uint8_t* input = Bytes(kX12);
    const int inputLength = Length(kX12);
    int total = -7, jsonLength = -7, written = -7, segment = -7;
    std::uint8_t done = 0x5A;
    struct Case {
        const char* Name;
        std::function<int()> Call;
        int Expected;
    };
    // Rows that break two rules at once pin the order of the checks. Mode 9 without a map gives
    // 615, so the map is checked before the mode; build with capacity -1 and a null written gives
    // 614, not 627.
    const std::vector<Case> cases = {
        {"parse x12 NULL", [&] { return x.Parse(nullptr, 5, 1, nullptr, 0, out, 16, &total, &jsonLength); }, 611},
        {"parse length 0", [&] { return x.Parse(input, 0, 1, nullptr, 0, out, 16, &total, &jsonLength); }, 611},
        {"parse length <0", [&] { return x.Parse(input, -3, 1, nullptr, 0, out, 16, &total, &jsonLength); }, 611},
        {"parse capacity -1",
         [&] { return x.Parse(input, inputLength, 1, nullptr, 0, out, -1, &total, &jsonLength); }, 614},
        {"parse no map", [&] { return x.Parse(input, inputLength, 1, nullptr, 0, out, 16, &total, &jsonLength); },
         615},
        {"parse no map before mode",
         [&] { return x.Parse(input, inputLength, 9, nullptr, 0, out, 16, &total, &jsonLength); }, 615},
        {"parse no map before NULL outs",
         [&] { return x.Parse(input, inputLength, 1, nullptr, 0, nullptr, 0, nullptr, nullptr); }, 615},
        {"start_split x12 NULL", [&] { return x.StartSplit(nullptr, 1, 1, Bytes(cfg), Length(cfg)); }, 611},
        {"start_split no map", [&] { return x.StartSplit(input, inputLength, 1, Bytes(cfg), Length(cfg)); }, 615},
        {"start_split no map before config", [&] { return x.StartSplit(input, inputLength, 1, nullptr, 0); }, 615},
        {"split none", [&] { return x.Split(&total, &jsonLength, &done); }, 623},
        {"split none before NULL outs", [&] { return x.Split(nullptr, nullptr, nullptr); }, 623},
        {"get_result NULL", [&] { return x.GetResult(nullptr, 4); }, 611},
        {"get_result size 0", [&] { return x.GetResult(out, 0); }, 611},
        {"get_result nothing pending", [&] { return x.GetResult(out, 4); }, 624},
        {"build json NULL", [&] { return x.Build(nullptr, 4, nullptr, out, 16, nullptr); }, 611},
        {"build length 0", [&] { return x.Build(Bytes(cfg), 0, nullptr, out, 16, &written); }, 611},
        {"build capacity -1", [&] { return x.Build(Bytes(cfg), Length(cfg), nullptr, out, -1, nullptr); }, 614},
        {"build written NULL", [&] { return x.Build(Bytes(cfg), Length(cfg), nullptr, out, 16, nullptr); }, 627},
        {"start_merge NULL", [&] { return x.StartMerge(nullptr, 4); }, 611},
        {"start_merge length -1", [&] { return x.StartMerge(Bytes(cfg), -1); }, 611},
        {"merge none", [&] { return x.Merge(&segment); }, 626},
        {"merge none before NULL out", [&] { return x.Merge(nullptr); }, 626},
        {"set_map NULL", [&] { return x.SetMap(nullptr, 4); }, 611},
        {"set_map length 0", [&] { return x.SetMap(Bytes(cfg), 0); }, 611},
        {"init_logger NULL", [&] { return x.InitLogger(nullptr, 4, 4); }, 611},
        {"init_logger length 0", [&] { return x.InitLogger(Bytes(cfg), 0, 4); }, 611},
        {"get_app_version NULL", [&] { return x.GetAppVersion(nullptr); }, 627},
    };
    // The cases share one library state and run in sequence. Since each call is expected to fail,
    // none leaves a map, split or merge behind that would change a later row's code.
    for (const auto& c : cases) {
        // Refilled for each case, so a changed byte is reported under the call that wrote it.
        std::memset(out, 0xA5, sizeof out);
        EXPECT_EQ(c.Call(), c.Expected) << c.Name;
        EXPECT_EQ(total, -7) << c.Name;
        EXPECT_EQ(jsonLength, -7) << c.Name;
        EXPECT_EQ(written, -7) << c.Name;
        EXPECT_EQ(segment, -7) << c.Name;
        EXPECT_EQ(done, 0x5A) << c.Name;
        for (std::uint8_t b : out) ASSERT_EQ(b, 0xA5) << c.Name;
    }
}

// Malformed documents fail inside the work: 501, never success, and nothing
// is kept from the failed call.
TEST_F(CallFrame, MalformedDocumentsGive501AndKeepNothing) {
    const std::string broken = "{";
    int written = -7;
    EXPECT_EQ(x.SetMap(Bytes(broken), 1), X12TOOLS_UNEXPECTED_ERROR);
    EXPECT_EQ(x.StartMerge(Bytes(broken), 1), X12TOOLS_UNEXPECTED_ERROR);
    // A null buffer with capacity 0 passes the argument checks as long as written is given, so the
    // 501 comes from reading the document.
    EXPECT_EQ(x.Build(Bytes(broken), 1, nullptr, nullptr, 0, &written), X12TOOLS_UNEXPECTED_ERROR);
    int total = -7, jsonLength = -7, segment = -7;
    // Map-not-set here shows that the failed SetMap stored nothing; the Merge below shows the same
    // for StartMerge.
    EXPECT_EQ(x.Parse(Bytes(kX12), Length(kX12), 1, nullptr, 0, nullptr, 0, &total, &jsonLength),
              X12TOOLS_MAP_NOT_SET);
    EXPECT_EQ(x.Merge(&segment), X12TOOLS_MERGE_NOT_STARTED);
}

TEST_F(CallFrame, ClearCacheReturnsTheInitialState) {
    EXPECT_EQ(x.ClearCache(), X12TOOLS_OK);
    // Clearing an already cleared library succeeds too.
    EXPECT_EQ(x.ClearCache(), X12TOOLS_OK);
    int total = -7, jsonLength = -7, segment = -7;
    std::uint8_t done = 0, buffer[4];
    // Each of these four calls needs a different piece of kept state, so together they show that
    // map, split, merge and pending result are all absent.
    EXPECT_EQ(x.Parse(Bytes(kX12), Length(kX12), 1, nullptr, 0, nullptr, 0, &total, &jsonLength),
              X12TOOLS_MAP_NOT_SET);
    EXPECT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_SPLIT_NOT_STARTED);
    EXPECT_EQ(x.Merge(&segment), X12TOOLS_MERGE_NOT_STARTED);
    EXPECT_EQ(x.GetResult(buffer, 4), X12TOOLS_NO_RESULT);
}
