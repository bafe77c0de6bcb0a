/*
 * Builds error records through each constructor shape and checks which fields are filled, which
 * codes are refused and how a code sorts into the element, segment or message band. Where no text
 * is given, the message is looked up by code in the catalogue, so an unknown code fails at
 * construction. The last test covers the index and code carried by the parser exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/Failures.h"
#include "x12/ErrorSet.h"
#include "x12/ParserException.h"

using Rov::Uridodu::ErrorSet;

TEST(ErrorSet, ShortFormTakesTheCatalogueMessage) {
    ErrorSet e(5, 202);
    EXPECT_EQ(e.Index, 5);
    EXPECT_EQ(e.Code, 202);
    EXPECT_EQ(e.Message, "Transaction set trailer missing");
    EXPECT_FALSE(e.Tag);
    EXPECT_FALSE(e.ETag);
    EXPECT_FALSE(e.LoopId);
    EXPECT_FALSE(e.Data);
    EXPECT_EQ(e.ElementIndex, 0);
    EXPECT_EQ(e.CompositeIndex, 0);
    EXPECT_EQ(e.RepetitionIndex, 0);
    EXPECT_TRUE(e.IsMessage());
}

TEST(ErrorSet, MessageFormKeepsTheGivenText) {
    ErrorSet e(3, 501, "boom");
    EXPECT_EQ(e.Message, "boom");
    EXPECT_EQ(e.Code, 501);
    EXPECT_FALSE(e.Tag);
    // The catalogue is not consulted, so an unknown code is accepted.
    EXPECT_EQ(ErrorSet(1, 9999, "x").Code, 9999);
}

TEST(ErrorSet, ShortAndMessageFormsRefuseElementAndSegmentCodes) {
    // The refused range is 10 to 199, the element and segment bands together, sampled at both ends
    // and on either side of the 99/100 border.
    for (int code : {10, 11, 51, 99, 100, 102, 199}) {
        try {
            // This form is tried by hand so that the exact exception text can be compared; the
            // form with a message below is checked for exception type only.
            ErrorSet e(5, code);
            ADD_FAILURE() << code;
        } catch (const std::runtime_error& ex) {
            EXPECT_STREQ(ex.what(), "Can't be error code for segment or element") << code;
        }
        EXPECT_THROW(ErrorSet(5, code, "text"), std::runtime_error) << code;
    }
    // Codes 1 and 200 lie outside the refused range, below and above it.
    EXPECT_NO_THROW(ErrorSet(1, 1));
    EXPECT_NO_THROW(ErrorSet(1, 200, "x"));
}

TEST(ErrorSet, UnknownCodesFailWithAMissingKey) {
    // 9999 passes the band check, so the failure comes from the catalogue lookup.
    EXPECT_THROW(ErrorSet(1, 9999), Rov::Uridodu::KeyNotFoundError);
    EXPECT_THROW(ErrorSet(1, "N1", 9999, std::nullopt), Rov::Uridodu::KeyNotFoundError);
    EXPECT_THROW(ErrorSet(1, "N1", std::nullopt, 9999, 1, std::nullopt, 0, 0, std::nullopt),
                 Rov::Uridodu::KeyNotFoundError);
}

TEST(ErrorSet, SegmentFormWidensTheTag) {
    // Tags are padded with spaces to at least two units and never cut. A two-byte letter is one
    // unit and gains a space, while a four-byte character is a surrogate pair, already two units,
    // and gains none.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "  "}, {"", "  "}, {"N", "N "}, {"N1", "N1"}, {"ISA", "ISA"},
        // Widths count UTF-16 code units, not bytes.
        {"\xC3\x89", "\xC3\x89 "}, {"\xE2\x82\xAC", "\xE2\x82\xAC "}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [tag, widened] : cases) {
        ErrorSet e(7, tag, 102, "2000A");
        ASSERT_TRUE(e.Tag);
        EXPECT_EQ(*e.Tag, widened);
        EXPECT_EQ(e.Message, "Segment not expected at this position");
        EXPECT_EQ(e.LoopId, "2000A");
        EXPECT_EQ(e.ElementIndex, 0);
        EXPECT_FALSE(e.ETag);
        EXPECT_FALSE(e.Data);
        EXPECT_TRUE(e.IsSegment());
    }
}

TEST(ErrorSet, ElementFormSetsEveryField) {
    // Repetition comes before composite in the argument list. The values 2 and 1 differ, so a swap
    // would show.
    ErrorSet e(12, "N", "2100", 15, 3, "N103", 2, 1, "ABCDEF");
    EXPECT_EQ(e.Index, 12);
    EXPECT_EQ(e.Tag, "N ");
    EXPECT_EQ(e.LoopId, "2100");
    EXPECT_EQ(e.Code, 15);
    EXPECT_EQ(e.ElementIndex, 3);
    EXPECT_EQ(e.ETag, "N103");
    EXPECT_EQ(e.RepetitionIndex, 2);
    EXPECT_EQ(e.CompositeIndex, 1);
    EXPECT_EQ(e.Data, "ABCDEF");
    EXPECT_EQ(e.Message, "The length of data element is longer than the maximum");
    EXPECT_TRUE(e.IsElement());
}

TEST(ErrorSet, BandPredicates) {
    struct Case {
        int Code;
        bool Element, Segment, Message;
    };
    const Case cases[] = {
        {9, false, false, false},   {10, true, false, false},   {99, true, false, false},
        {100, false, true, false},  {199, false, true, false},  {200, false, false, true},
        {299, false, false, true},  {300, false, false, false}, {501, false, false, false},
    };
    for (const auto& c : cases) {
        // The constructor would refuse 10 to 199, so the record starts with code 0 and the field
        // is overwritten. This works because the predicates read the current code rather than a
        // band stored at construction.
        ErrorSet e(1, 0);
        e.Code = c.Code;
        EXPECT_EQ(e.IsElement(), c.Element) << c.Code;
        EXPECT_EQ(e.IsSegment(), c.Segment) << c.Code;
        EXPECT_EQ(e.IsMessage(), c.Message) << c.Code;
    }
}

TEST(ParserException, KeepsIndexAndCode) {
    Rov::Uridodu::ParserException e(3, 101);
    EXPECT_EQ(e.Index, 3);
    EXPECT_EQ(e.Code, 101);
}
