/*
 * Checks how validation errors are recorded, ordered and named against a small format set built in
 * memory. Errors go in with zero-based positions and term ids, and the format set turns those ids
 * into segment, element and loop tags. Reading the list back gives one-based positions, sorted by
 * segment and then by element. Errors that are already built take another road in and keep their
 * numbers. The static lookups behind the tags are also checked directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "InlineFormatSet.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;
using Testing::InlineFormatSet;

namespace {

// BEG at the top level, loop "N1" (trigger N1 with element 98 and composite
// C040), TDS at the top level.
InlineFormatSet Purchase() {
    InlineFormatSet f;
    f.Segment(100, "BEG").Segment(101, "N1").Segment(102, "TDS");
    f.Element(300, "98").Element(301, "610").Composite(400, "C040");
    f.Group(200, "N1", {60});
    // A term gives its own id, its kind, the id of the definition it uses and, when nested, its
    // parent term. Term 62 uses composite 400 under segment term 60, whose parent is loop term 55,
    // so an error there can be traced to loop N1. The ids passed to AddError and the lookups are
    // these term ids, not the definition ids above.
    f.Term(50, KindSegment, 100)
        .Term(55, KindLoop, 200)
        .Term(60, KindSegment, 101, 55)
        .Term(61, KindElement, 300, 60)
        .Term(62, KindComposite, 400, 60)
        .Term(70, KindSegment, 102)
        .Term(71, KindElement, 301, 70);
    return f;
}

}  // namespace

TEST(ValidationSet, StoresPositionsOneBased) {
    auto f = Purchase();
    ValidationSet result;
    result.AddError(0, 401);
    result.AddError(50, 3, 103, f.Set());
    // Segment position 4 becomes Index 5 and element position 2 becomes ElementIndex 3, but the
    // repetition is stored as given: 2 stays 2.
    result.AddError(60, 4, 61, 2, 2, 17, "XX", f.Set());      // no component
    result.AddError(60, 5, 61, 0, 0, 0, 11, std::nullopt, f.Set());  // simple element, component 0
    result.AddError(60, 6, 62, 1, 2, 0, 11, std::nullopt, f.Set());  // component 2 of a composite
    const auto& errors = result.Errors();
    // Stops the test here if the count is wrong, since the checks below index up to errors[4].
    ASSERT_EQ(errors.size(), 5u);

    EXPECT_EQ(errors[0].Index, 1);
    EXPECT_FALSE(errors[0].Tag.has_value());
    EXPECT_EQ(errors[0].Message, "The Interchange Control Numbers in the header ISA13 and trailer IEA02 do not match");

    EXPECT_EQ(errors[1].Index, 4);
    EXPECT_EQ(errors[1].Tag, "BEG");
    EXPECT_EQ(errors[1].ElementIndex, 0);
    EXPECT_EQ(errors[1].CompositeIndex, 0);
    EXPECT_FALSE(errors[1].LoopId.has_value());

    EXPECT_EQ(errors[2].Index, 5);
    EXPECT_EQ(errors[2].Tag, "N1");
    EXPECT_EQ(errors[2].ElementIndex, 3);
    EXPECT_EQ(errors[2].ETag, "98");
    EXPECT_EQ(errors[2].CompositeIndex, 0);
    EXPECT_EQ(errors[2].RepetitionIndex, 2);
    EXPECT_EQ(errors[2].LoopId, "N1");
    EXPECT_EQ(errors[2].Data, "XX");
    EXPECT_EQ(errors[2].Message, "Invalid EDI code");

    EXPECT_EQ(errors[3].ElementIndex, 1);
    EXPECT_EQ(errors[3].CompositeIndex, 1);
    EXPECT_EQ(errors[4].ETag, "C040");
    EXPECT_EQ(errors[4].CompositeIndex, 3);
}

TEST(ValidationSet, SortsBySegmentThenElementKeepingOrderOfEqualKeys) {
    auto f = Purchase();
    ValidationSet result;
    // Added out of order on purpose: the two errors at segment position 7 arrive with element 3
    // before element 0 and must come back as 1, then 4.
    result.AddError(70, 7, 71, 3, 0, 0, 14, std::nullopt, f.Set());
    result.AddError(50, 2, 103, f.Set());
    result.AddError(70, 7, 71, 0, 0, 0, 15, std::nullopt, f.Set());
    result.AddError(0, 401);
    result.AddError(0, 425);
    result.AddError(0, 403);
    EXPECT_EQ(result.ErrorsCount(), 6);

    const auto& errors = result.Errors();
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& e : errors) got.emplace_back(e.Index, e.ElementIndex, e.Code);
    // The three errors at position 0 share the key (1, 0) and keep the order 401, 425, 403, so a
    // sort that also compared codes would fail.
    std::vector<std::tuple<int, int, int>> want = {{1, 0, 401}, {1, 0, 425}, {1, 0, 403},
                                                   {3, 0, 103}, {8, 1, 15},  {8, 4, 14}};
    EXPECT_EQ(got, want);

    // An addition after a read puts the list out of order until the next read.
    result.AddError(0, 430);
    EXPECT_EQ(result.ErrorsCount(), 7);
    // The new error also has the key (1, 0), so it lands behind the three earlier ones, at slot 3,
    // and ahead of the BEG error.
    EXPECT_EQ(result.Errors()[3].Code, 430);
}

TEST(ValidationSet, CopiesErrorsAsTheyAre) {
    ValidationSet result;
    // These already carry one-based indexes: 9 and 3 must not be shifted again, only sorted.
    std::vector<ErrorSet> parsed = {ErrorSet(9, 202), ErrorSet(3, std::string("ZZ"), 102, std::nullopt)};
    result.AddErrors(parsed);
    ASSERT_EQ(result.ErrorsCount(), 2);
    EXPECT_EQ(result.Errors()[0].Index, 3);
    EXPECT_EQ(result.Errors()[1].Index, 9);
    EXPECT_EQ(result.DataCount(), 0);
    EXPECT_FALSE(result.Ack().has_value());
}

TEST(ValidationSet, NamesTagsAndLoops) {
    auto f = Purchase();
    const FSet& set = f.Set();
    EXPECT_EQ(ValidationSet::GetSegmentTag(50, set), "BEG");
    EXPECT_EQ(ValidationSet::GetSegmentTag(55, set), "N1");  // a loop: its loop id
    EXPECT_EQ(ValidationSet::GetLoopId(60, set), "N1");      // segment in a loop
    EXPECT_EQ(ValidationSet::GetLoopId(55, set), "N1");      // the loop itself
    EXPECT_FALSE(ValidationSet::GetLoopId(50, set).has_value());
    EXPECT_FALSE(ValidationSet::GetElementTag(0, set).has_value());
    // Term 50 is a segment, so it has no element tag; id 0 above stands for no element.
    EXPECT_FALSE(ValidationSet::GetElementTag(50, set).has_value());
    EXPECT_EQ(ValidationSet::GetElementTag(61, set), "98");
    EXPECT_EQ(ValidationSet::GetElementTag(62, set), "C040");
    try {
        ValidationSet::GetSegmentTag(999, set);
        FAIL() << "missing term accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No term defined for id = 999");
    }
}
