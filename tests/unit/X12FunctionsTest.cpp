/*
 * Checks the static X12Functions calls a host goes through: sizing and copying output, taking a
 * pending result, fetching error texts, and logging failures met while parsing or splitting. State
 * lives behind these calls and not in an object, so the fixture clears it around each test. A
 * result is set first and then taken with its exact size; a parse or split needs its model client
 * stored beforehand. The last test follows a template failure from the client to both the returned
 * status and the log file.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "TemplateSourcesFixture.h"
#include "formats/Failures.h"
#include "formats/IModelClient.h"
#include "interface/X12Functions.h"
#include "x12tools.h"

using Korvantis::X12::Tools::X12Functions;
using Rov::Uridodu::OperationMode;

namespace {

class X12FunctionsTest : public testing::Test {
protected:
    // A result left pending would change what GetResult answers in the next test. A failed clear
    // is fatal, so no test body runs on old state.
    void SetUp() override { ASSERT_EQ(X12Functions::ClearCache(), 0); }
    void TearDown() override { X12Functions::ClearCache(); }
};

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST_F(X12FunctionsTest, FromMode) {
    EXPECT_EQ(X12Functions::FromMode(1), OperationMode::Json);
    EXPECT_EQ(X12Functions::FromMode(2), OperationMode::Json | OperationMode::Validate);
    EXPECT_EQ(X12Functions::FromMode(3), OperationMode::Json | OperationMode::Validate | OperationMode::Ack);
    for (int mode : {0, 4, 5, 7, -1, INT_MAX}) EXPECT_EQ(X12Functions::FromMode(mode), OperationMode::Default) << mode;
}

TEST_F(X12FunctionsTest, OutputSizeRefusesTotalsAnIntCannotHold) {
    EXPECT_EQ(X12Functions::OutputSize({}), 0);
    EXPECT_EQ(X12Functions::OutputSize({10, 20}), 30);
    EXPECT_EQ(X12Functions::OutputSize({INT_MAX - 1, 1}), INT_MAX);
    EXPECT_THROW(X12Functions::OutputSize({INT_MAX, 1}), std::length_error);
    EXPECT_THROW(X12Functions::OutputSize({static_cast<std::size_t>(INT_MAX) + 1}), std::length_error);
    // Pieces whose sum wraps around size_t must not pass either.
    EXPECT_THROW(X12Functions::OutputSize({SIZE_MAX, 2}), std::length_error);
    // Each piece fits an int, but 2^30 + 2^30 is 2^31, one more than a 32-bit INT_MAX, so the
    // running total must be checked as well as the pieces.
    EXPECT_THROW(X12Functions::OutputSize({1u << 30, 1u << 30}), std::length_error);
}

TEST_F(X12FunctionsTest, CopyOutputProtocol) {
    std::string out(10, '#');
    auto* buffer = reinterpret_cast<std::uint8_t*>(out.data());
    // Capacity is judged before the pointer: null with capacity 0 is too small, while null with a
    // sufficient capacity, as further down, is a null output.
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, nullptr, 0), X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, buffer, 4), X12TOOLS_BUFFER_TOO_SMALL);
    // A refused copy writes nothing, not even the pieces that would fit: "abc" alone needs only 3
    // of the 4 bytes.
    EXPECT_EQ(out, "##########");
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, nullptr, 5), X12TOOLS_OUTPUT_NULL);
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, buffer, 5), X12TOOLS_OK);
    EXPECT_EQ(out, "abcde#####");
    // Only the total is written, with no terminator or padding: 2 bytes go over "abcde" and leave
    // "cde" behind, though the capacity is 10.
    EXPECT_EQ(X12Functions::CopyOutput({"xy", ""}, 2, buffer, 10), X12TOOLS_OK);
    EXPECT_EQ(out, "xycde#####");
}

TEST_F(X12FunctionsTest, PendingResultIsHandedOutOnceWithTheExactSize) {
    X12Functions::SetPendingResult(Bytes("hello"));
    std::vector<std::uint8_t> buffer(8, '#');
    // The size must match exactly; 6 is refused for 5 bytes just as 4 is. A refusal keeps the
    // result pending, which the successful call with 5 relies on.
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 4), X12TOOLS_RESULT_SIZE_MISMATCH);
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 6), X12TOOLS_RESULT_SIZE_MISMATCH);
    EXPECT_EQ(buffer, Bytes("########"));
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 5), X12TOOLS_OK);
    EXPECT_EQ(buffer, Bytes("hello###"));
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 5), X12TOOLS_NO_RESULT);
    // Nothing is pending any more, yet the answer is not X12TOOLS_NO_RESULT: the arguments are
    // checked first.
    EXPECT_EQ(X12Functions::GetResult(nullptr, 5), X12TOOLS_INPUT_INVALID);
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 0), X12TOOLS_INPUT_INVALID);
}

TEST_F(X12FunctionsTest, NewerPendingResultReplacesAnUntakenOne) {
    X12Functions::SetPendingResult(Bytes("first"));
    X12Functions::SetPendingResult(Bytes("second"));
    std::vector<std::uint8_t> buffer(6);
    // 5 is the length of "first", so the mismatch shows that the older result is gone and not
    // queued.
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 5), X12TOOLS_RESULT_SIZE_MISMATCH);
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 6), X12TOOLS_OK);
    EXPECT_EQ(buffer, Bytes("second"));
}

TEST_F(X12FunctionsTest, ClearCacheDropsThePendingResult) {
    X12Functions::SetPendingResult(Bytes("abc"));
    EXPECT_EQ(X12Functions::ClearCache(), 0);
    std::uint8_t buffer[3];
    EXPECT_EQ(X12Functions::GetResult(buffer, 3), X12TOOLS_NO_RESULT);
}

TEST_F(X12FunctionsTest, ErrorMessagesAreFreshMallocCopies) {
    // Both copies are held at once so that their addresses can be compared. The caller owns each
    // one and releases it with std::free, not delete.
    char* a = X12Functions::GetErrorMessage(0);
    char* b = X12Functions::GetErrorMessage(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "All good, rejoice!");
    EXPECT_STREQ(b, a);
    std::free(a);
    std::free(b);
    char* unknown = X12Functions::GetErrorMessage(9999);
    EXPECT_STREQ(unknown, "Contact " X12TOOLS_SUPPORT_ADDRESS);
    std::free(unknown);
}

namespace {

// A template source whose every fetch fails with the given failure.
class FailingClient : public Rov::Uridodu::IModelClient {
public:
    explicit FailingClient(std::exception_ptr failure) : _failure(std::move(failure)) {}
    std::future<Rov::Uridodu::FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view,
                                                     std::string_view, std::string_view) const override {
        // Deferred, so the failure is thrown in the thread that asks the future for its value. The
        // lambda holds its own copy of the pointer, so the future does not depend on this client's
        // lifetime.
        return std::async(std::launch::deferred,
                          [failure = _failure]() -> Rov::Uridodu::FormatBytes { std::rethrow_exception(failure); });
    }

private:
    std::exception_ptr _failure;
};

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// A 501 or 502 the reader records reaches the host as a bare code; its
// message and segment position go to the log as a boundary failure's would,
// once, and the status stays the recorded code (a split answers it again on
// the next step without a second line). Data errors are not logged.
TEST_F(X12FunctionsTest, RecordedFailuresReachTheLogWithTheirSegment) {
    // ISA and GS are segments 1 and 2; the template is fetched at ST, which makes the failures
    // below come from segment 3.
    const std::string input =
        "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*000000001*0*T*:~"
        "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~SE*2*0001~GE*1*1~IEA*1*000000001~";
    const auto* x12 = reinterpret_cast<const std::uint8_t*>(input.data());
    const int x12Length = static_cast<int>(input.size());
    const std::string config = R"({"split":{"segment_id":"ST"}})";
    struct Case {
        const char* what;
        std::exception_ptr failure;
        // The message is written at level 4, so thresholds 2 and 4 let it through and 5 leaves it
        // out.
        int level, status;
        std::string logged;  // empty: no message line
    } cases[] = {
        {"general failure", std::make_exception_ptr(std::runtime_error("Cannot read the model file 'x'.")), 4, 501,
         "Cannot read the model file 'x'. (segment 3)"},
        {"web service", std::make_exception_ptr(Rov::Uridodu::FormatServiceError("Could not connect to server")), 4,
         502, "Could not connect to server (segment 3)"},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), 2, 501,
         "Insufficient memory to continue the execution of the program. (segment 3)"},
        {"level above 4", std::make_exception_ptr(std::runtime_error("hidden")), 5, 501, ""},
        {"data error", std::make_exception_ptr(Rov::Uridodu::FormatNotFoundError("none")), 4, 201, ""},
    };
    ScratchFolder folder;
    for (const bool splitting : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (splitting ? " (split)" : " (parse)"));
            const std::string log = folder.Path() + "/" + c.what + (splitting ? ".split.log" : ".parse.log");
            ASSERT_EQ(X12Functions::InitLogger(reinterpret_cast<const std::uint8_t*>(log.data()),
                                               static_cast<int>(log.size()), c.level),
                      X12TOOLS_OK);
            X12Functions::StoreModelClient(std::make_shared<FailingClient>(c.failure));
            // -1 cannot be mistaken for the 0 that the failed calls must store in total.
            int total = -1, jsonLength = -1;
            if (splitting) {
                const auto* splitConfig = reinterpret_cast<const std::uint8_t*>(config.data());
                // Starting succeeds although the client fails: the failure appears only once Split
                // has read as far as the ST.
                ASSERT_EQ(X12Functions::StartSplit(x12, x12Length, 1, splitConfig, static_cast<int>(config.size())),
                          X12TOOLS_OK);
                std::uint8_t done = 9;
                EXPECT_EQ(X12Functions::Split(&total, &jsonLength, &done), c.status);
                EXPECT_EQ(X12Functions::Split(&total, &jsonLength, &done), c.status);
            } else {
                EXPECT_EQ(X12Functions::Parse(x12, x12Length, 1, nullptr, 0, nullptr, 0, &total, &jsonLength),
                          c.status);
            }
            EXPECT_EQ(total, 0);
            ASSERT_EQ(X12Functions::ShutdownLogger(), X12TOOLS_OK);
            const auto lines = LinesOf(log);
            // Two lines are there without a message; a logged failure adds one between them, at
            // index 1. A second message from the repeated Split would make it 4.
            ASSERT_EQ(lines.size(), c.logged.empty() ? 2u : 3u);
            if (c.logged.empty()) continue;
            const auto cut = lines[1].find("] [4] ");
            ASSERT_NE(cut, std::string::npos) << lines[1];
            // The marker is 6 characters long, so the comparison starts at the message itself;
            // what stands before it is not checked.
            EXPECT_EQ(lines[1].substr(cut + 6), c.logged);
        }
    }
}
