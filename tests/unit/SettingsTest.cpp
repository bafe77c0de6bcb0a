/*
 * Pins the values that freshly built option objects start with, the lower bound put on the read
 * buffer size, and how operation mode flags combine and are tested. A changed default fails here
 * first.
 */
#include <gtest/gtest.h>

#include "x12/OperationMode.h"
#include "x12/ReadOptions.h"

using namespace Rov::Uridodu;

TEST(Settings, FreshReadOptions) {
    ReadOptions o;
    EXPECT_EQ(o.Encoding, TextEncoding::Utf8);
    EXPECT_FALSE(o.Model);
    EXPECT_EQ(o.BufferSize, 1024);
    EXPECT_FALSE(o.ValidateOptions);
    EXPECT_FALSE(o.Splitter);
    EXPECT_FALSE(o.Separators);
}

TEST(Settings, BufferSizeNeverBelow1024) {
    const std::pair<int, int> cases[] = {{0, 1024}, {-5, 1024}, {1024, 1024}, {1025, 1025}, {4096, 4096}};
    for (const auto& [given, used] : cases) {
        ReadOptions o;
        o.BufferSize = given;
        // Sizes under 1024 are raised and larger ones pass unchanged: -5 gives 1024, while 1025
        // stays 1025. The streamed value names the failing row.
        EXPECT_EQ(o.EffectiveBufferSize(), used) << given;
    }
}

TEST(Settings, FreshValidateAndAckOptions) {
    ValidateOptions v;
    EXPECT_EQ(v.SNIPLevel, 2);
    EXPECT_EQ(v.MaxErrors, 100);
    EXPECT_EQ(v.DecimalPoint, U'.');
    EXPECT_FALSE(v.SkipSeqCount);
    EXPECT_FALSE(v.SkipHLSeq);
    EXPECT_EQ(v.SyntaxSet, nullptr);
    EXPECT_FALSE(v.DateFormat);
    EXPECT_FALSE(v.TimeFormat);
    EXPECT_FALSE(v.AckOptions.Gen997);
    EXPECT_FALSE(v.AckOptions.Ak901P);
    EXPECT_FALSE(v.AckOptions.GenForValid);
    EXPECT_FALSE(v.AckOptions.SupressTa1);
}

TEST(Settings, FreshSplitter) {
    Splitter s;
    EXPECT_FALSE(s.LoopId);
    EXPECT_TRUE(s.SegmentId.empty());
    EXPECT_EQ(s.SegmentDepth, 0);
}

TEST(Settings, OperationModeFlags) {
    // The three flags together fill exactly the lowest three bits, so callers may rely on the
    // number 7.
    EXPECT_EQ(static_cast<int>(OperationMode::Json | OperationMode::Validate | OperationMode::Ack), 7);
    const OperationMode jv = OperationMode::Json | OperationMode::Validate;
    EXPECT_TRUE(HasFlag(jv, OperationMode::Validate));
    EXPECT_FALSE(HasFlag(jv, OperationMode::Ack));
    // Default must count as present when tested against itself.
    EXPECT_TRUE(HasFlag(OperationMode::Default, OperationMode::Default));
}
