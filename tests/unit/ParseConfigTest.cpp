/*
 * Pins down how a JSON text becomes optional split, validate and ack sections, and how those
 * become the options for reading and acknowledging. The work has two stages: Read rejects
 * malformed JSON and values of the wrong type, then ToReadOptions and ToAckOptions turn a section
 * into settings. Defaults and the compiled regex are checked on the result of the second stage, so
 * a text that Read accepts can still fail there.
 */
#include <gtest/gtest.h>

#include <string>

#include "interface/ParseConfig.h"
#include "validation/RegexSyntax.h"

using Korvantis::X12::Tools::ParseConfig;

namespace {

// A null document gives no config at all, while {} gives a config whose three sections are absent;
// callers can tell the two apart.
TEST(ParseConfigTest, NullAndEmptyObject) {
    EXPECT_FALSE(ParseConfig::Read("null").has_value());
    EXPECT_FALSE(ParseConfig::Read(" null ").has_value());
    auto empty = ParseConfig::Read("{}");
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->Split || empty->Validate || empty->Ack);
}

TEST(ParseConfigTest, ReadsEverySection) {
    // The numbers differ from the defaults of 2 and 100, so a key that was not picked up would
    // show.
    auto config = ParseConfig::Read(R"({"split":{"loop_id":"2000","segment_id":"HL","segment_depth":2},
        "validate":{"regex":"^[A-Z]*$","date_format":"MMddyyyy","time_format":"HHmm","skip_seq_count":true,
                    "skip_hl_seq":true,"snip_level":4,"max_errors":7},
        "ack":{"supress_ta1":true,"ak901_p":true,"gen_for_valid":true,"gen997":true}})");
    ASSERT_TRUE(config && config->Split && config->Validate && config->Ack);
    EXPECT_EQ(config->Split->LoopId, "2000");
    EXPECT_EQ(config->Split->SegmentId, "HL");
    EXPECT_EQ(config->Split->SegmentDepth, 2);
    const auto& v = *config->Validate;
    EXPECT_EQ(v.Regex, "^[A-Z]*$");
    EXPECT_EQ(v.DateFormat, "MMddyyyy");
    EXPECT_EQ(v.TimeFormat, "HHmm");
    EXPECT_TRUE(v.SkipSeqCount && v.SkipHlSeq);
    EXPECT_EQ(v.SnipLevel, 4);
    EXPECT_EQ(v.MaxErrors, 7);
    auto ack = config->Ack->ToAckOptions();
    EXPECT_TRUE(ack.SupressTa1 && ack.Ak901P && ack.GenForValid && ack.Gen997);

    auto read = v.ToReadOptions();
    ASSERT_TRUE(read.ValidateOptions);
    EXPECT_EQ(read.ValidateOptions->SNIPLevel, 4);
    EXPECT_EQ(read.ValidateOptions->MaxErrors, 7);
    EXPECT_EQ(read.ValidateOptions->DateFormat, "MMddyyyy");
    EXPECT_EQ(read.ValidateOptions->TimeFormat, "HHmm");
    EXPECT_TRUE(read.ValidateOptions->SkipHLSeq && read.ValidateOptions->SkipSeqCount);
    ASSERT_NE(read.ValidateOptions->SyntaxSet, nullptr);
    // The pair proves that the pattern really reaches the syntax set and that it is matched with
    // regard to case.
    EXPECT_TRUE(read.ValidateOptions->SyntaxSet->IsValid("ABC"));
    EXPECT_FALSE(read.ValidateOptions->SyntaxSet->IsValid("abc"));
    // The options are made from the validate section alone, so the split section beside it leaves
    // no splitter in them.
    EXPECT_FALSE(read.Splitter.has_value());
}

TEST(ParseConfigTest, KeysIgnoreCaseButNotUnderscores) {
    // skipHlSeq comes last and says false. Were it taken for skip_hl_seq, it would overwrite the
    // true read before it.
    auto config = ParseConfig::Read(R"({"VALIDATE":{"Skip_Hl_Seq":true,"SKIP_SEQ_COUNT":true,"skipHlSeq":false},
                                        "Split":{"Segment_ID":"ST"}})");
    ASSERT_TRUE(config && config->Validate && config->Split);
    EXPECT_TRUE(config->Validate->SkipHlSeq);
    EXPECT_TRUE(config->Validate->SkipSeqCount);
    EXPECT_EQ(config->Split->SegmentId, "ST");

    auto camel = ParseConfig::Read(R"({"validate":{"skiphlseq":true,"SkipHlSeq":true}})");
    ASSERT_TRUE(camel && camel->Validate);
    EXPECT_FALSE(camel->Validate->SkipHlSeq);
}

TEST(ParseConfigTest, UnknownKeysAndNullsAreSkipped) {
    // The unknown values are nested and stand before known keys, so the reader has to step over
    // each one whole to find what follows.
    auto config = ParseConfig::Read(R"({"other":[1,{"a":null}],"split":null,"ack":null,
        "validate":{"extra":{"deep":[true]},"regex":null,"date_format":null}})");
    ASSERT_TRUE(config && config->Validate);
    EXPECT_FALSE(config->Split || config->Ack);
    EXPECT_FALSE(config->Validate->Regex || config->Validate->DateFormat);
    // A null string is not treated alike everywhere: loop_id stays absent, while segment_id reads
    // as empty text.
    auto split = ParseConfig::Read(R"({"split":{"loop_id":null,"segment_id":null}})");
    ASSERT_TRUE(split && split->Split);
    EXPECT_FALSE(split->Split->LoopId);
    EXPECT_EQ(split->Split->SegmentId, "");
}

// Out-of-range numbers fall back to the default and are not clamped to the nearest limit:
// snip_level 5 becomes 2, not 4, and max_errors -5 becomes 100, not 1. The limits themselves,
// levels 1 and 4 and a count of 1, are kept.
TEST(ParseConfigTest, DefaultsOfSnipLevelAndMaxErrors) {
    struct Case {
        const char* json;
        int snip;
        int maxErrors;
    };
    for (const Case& c : {Case{R"({"validate":{}})", 2, 100}, Case{R"({"validate":{"snip_level":5}})", 2, 100},
                          Case{R"({"validate":{"snip_level":0}})", 2, 100}, Case{R"({"validate":{"snip_level":-1}})", 2, 100},
                          Case{R"({"validate":{"snip_level":1}})", 1, 100}, Case{R"({"validate":{"snip_level":4}})", 4, 100},
                          Case{R"({"validate":{"max_errors":0}})", 2, 100}, Case{R"({"validate":{"max_errors":-5}})", 2, 100},
                          Case{R"({"validate":{"max_errors":1}})", 2, 1}}) {
        // Adds the JSON text to failure messages, since the cases share the same checks.
        SCOPED_TRACE(c.json);
        auto config = ParseConfig::Read(c.json);
        ASSERT_TRUE(config && config->Validate);
        auto read = config->Validate->ToReadOptions();
        EXPECT_EQ(read.ValidateOptions->SNIPLevel, c.snip);
        EXPECT_EQ(read.ValidateOptions->MaxErrors, c.maxErrors);
        EXPECT_EQ(read.ValidateOptions->SyntaxSet, nullptr);
        EXPECT_FALSE(read.ValidateOptions->DateFormat.has_value());
    }
    // Empty text counts as not given: no pattern is compiled and no date format is set.
    auto emptyRegex = ParseConfig::Read(R"({"validate":{"regex":"","date_format":""}})");
    auto read = emptyRegex->Validate->ToReadOptions();
    EXPECT_EQ(read.ValidateOptions->SyntaxSet, nullptr);
    EXPECT_FALSE(read.ValidateOptions->DateFormat.has_value());
}

TEST(ParseConfigTest, MalformedDocumentsFail) {
    // The root must be an object or null, with nothing after it. Integers are judged by how they
    // are written, so 3.0 and 3e0 fail although they equal 3, and 2147483648 is one more than a
    // 32-bit int holds. Null is refused for numbers and flags, unlike for strings and sections.
    // The last entry shows that even the value of an unknown key must be well formed.
    for (const char* json : {
             "", "[", "[]", "\"x\"", "1", "true", "{", "{}x", "{} {}", "{},",
             "\xEF\xBB\xBF{}",                        // byte-order mark
             "{\"split\":{},}",                       // trailing comma
             "/*c*/{}",                               // comment
             R"({"validate":{"snip_level":"3"}})",    // quoted number
             R"({"validate":{"snip_level":3.0}})",    // fraction
             R"({"validate":{"snip_level":3e0}})",    // exponent
             R"({"validate":{"max_errors":2147483648}})",
             R"({"validate":{"snip_level":null}})",
             R"({"validate":{"skip_hl_seq":1}})",
             R"({"validate":{"skip_hl_seq":"true"}})",
             R"({"validate":{"skip_hl_seq":null}})",
             R"({"validate":{"regex":{}}})",
             R"({"validate":{"regex":5}})",
             R"({"validate":[]})",
             R"({"split":"ST"})",
             R"({"ack":{"gen997":0}})",
             R"({"other":[1,}})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_ANY_THROW(ParseConfig::Read(json));
    }
}

// The unclosed bracket is valid as a JSON string, so Read accepts it; the pattern is only found to
// be bad when ToReadOptions builds the syntax set.
TEST(ParseConfigTest, InvalidRegexFailsWhenSettingsAreMade) {
    auto config = ParseConfig::Read(R"({"validate":{"regex":"[A-"}})");
    ASSERT_TRUE(config && config->Validate);
    EXPECT_ANY_THROW(config->Validate->ToReadOptions());
}

}  // namespace
