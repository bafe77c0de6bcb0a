#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/X12Functions.h"
#include "x12tools.h"

using Korvantis::X12::Tools::X12Functions;
using Rov::Uridodu::OperationMode;

namespace {

class X12FunctionsTest : public testing::Test {
protected:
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
    EXPECT_THROW(X12Functions::OutputSize({1u << 30, 1u << 30}), std::length_error);
}

TEST_F(X12FunctionsTest, CopyOutputProtocol) {
    std::string out(10, '#');
    auto* buffer = reinterpret_cast<std::uint8_t*>(out.data());
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, nullptr, 0), X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, buffer, 4), X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_EQ(out, "##########");
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, nullptr, 5), X12TOOLS_OUTPUT_NULL);
    EXPECT_EQ(X12Functions::CopyOutput({"abc", "de"}, 5, buffer, 5), X12TOOLS_OK);
    EXPECT_EQ(out, "abcde#####");
    EXPECT_EQ(X12Functions::CopyOutput({"xy", ""}, 2, buffer, 10), X12TOOLS_OK);
    EXPECT_EQ(out, "xycde#####");
}

TEST_F(X12FunctionsTest, PendingResultIsHandedOutOnceWithTheExactSize) {
    X12Functions::SetPendingResult(Bytes("hello"));
    std::vector<std::uint8_t> buffer(8, '#');
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 4), X12TOOLS_RESULT_SIZE_MISMATCH);
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 6), X12TOOLS_RESULT_SIZE_MISMATCH);
    EXPECT_EQ(buffer, Bytes("########"));
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 5), X12TOOLS_OK);
    EXPECT_EQ(buffer, Bytes("hello###"));
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 5), X12TOOLS_NO_RESULT);
    EXPECT_EQ(X12Functions::GetResult(nullptr, 5), X12TOOLS_INPUT_INVALID);
    EXPECT_EQ(X12Functions::GetResult(buffer.data(), 0), X12TOOLS_INPUT_INVALID);
}

TEST_F(X12FunctionsTest, NewerPendingResultReplacesAnUntakenOne) {
    X12Functions::SetPendingResult(Bytes("first"));
    X12Functions::SetPendingResult(Bytes("second"));
    std::vector<std::uint8_t> buffer(6);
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
