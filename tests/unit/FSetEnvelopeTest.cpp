/*
 * Pins the content of the format set that FSet::CreateInstance returns for "X12": table sizes,
 * ordinals, element names, shared definition ids and code lists. Each test that needs a set builds
 * its own, so no state passes between tests. Checks usually start at a Term found by ordinal and
 * follow its Id to a Segment, Element or code list, because an ordinal names a position while an
 * id names a definition that several positions may share. Failures are compared by exact exception
 * text through FailureOf, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "formats/FSet.h"

using namespace Rov::Uridodu;

namespace {

// Turns the outcome of a call into one string, so a single comparison checks both that it failed
// and with which message. An exception not derived from std::exception is not caught here and
// reaches the test framework.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace

TEST(EnvelopeSet, HoldsTheEnvelopeTables) {
    auto set = FSet::CreateInstance("X12");
    // ASSERT, because the lines below dereference these tables and a null one has to end the test
    // here.
    ASSERT_TRUE(set->Terms && set->Segments && set->Elements && set->Codes);
    // 38 is the 5 segments plus their 16 + 5 + 8 + 2 + 2 = 33 element positions.
    EXPECT_EQ(set->Terms->size(), 38u);
    EXPECT_EQ(set->Segments->size(), 5u);
    // Fewer than the 33 element positions, because 6 of them (8, 20, 21, 22, 38 and 42) reuse the
    // definition of an earlier one: 33 - 6 = 27.
    EXPECT_EQ(set->Elements->size(), 27u);
    EXPECT_EQ(set->Codes->size(), 18u);
    // These three tables must exist yet hold nothing, whereas Rules must be absent altogether.
    ASSERT_TRUE(set->Composites && set->Groups && set->Messages);
    EXPECT_TRUE(set->Composites->empty());
    EXPECT_TRUE(set->Groups->empty());
    EXPECT_TRUE(set->Messages->empty());
    EXPECT_FALSE(set->Rules.has_value());
    // Above the last term, 42. The fixture tests use this value as the lowest ordinal a
    // transaction format may take.
    EXPECT_EQ(set->OrdinalIndex, 44);
    EXPECT_EQ(set->Format, "X12");
    for (const auto& [key, term] : *set->Terms) EXPECT_EQ(key, term.O);
}

TEST(EnvelopeSet, RefusesOtherFormats) {
    // The format name is matched by case, so the lower-case spelling is refused too.
    EXPECT_EQ(FailureOf([] { FSet::CreateInstance("x12"); }), "Can't load controls for format x12.");
    EXPECT_EQ(FailureOf([] { FSet::CreateInstance("EDIFACT"); }), "Can't load controls for format EDIFACT.");
    // An absent format is printed as empty text, which leaves the blank before the full stop.
    EXPECT_EQ(FailureOf([] { FSet::CreateInstance(std::nullopt); }), "Can't load controls for format .");
}

TEST(EnvelopeSet, SegmentsAndTheirElements) {
    auto set = FSet::CreateInstance("X12");
    struct Case {
        int32_t ordinal;
        const char* tag;
        char16_t usage;
        std::vector<int32_t> members;
    };
    // Ordinals run on from a segment to its elements. The numbers skipped between rows (18, 25,
    // 35, 39) have no term, as ControlsAndUnusedOrdinals checks.
    const Case cases[] = {
        {1, "ISA", u'M', {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {19, "TA1", u'O', {20, 21, 22, 23, 24}},
        {26, "GS", u'O', {27, 28, 29, 30, 31, 32, 33, 34}},
        {36, "GE", u'O', {37, 38}},
        {40, "IEA", u'M', {41, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const Term& term = set->GetTerm(c.ordinal);
        EXPECT_EQ(term.T, KindSegment);
        EXPECT_EQ(term.L, 0);
        // Envelope segments carry no position, unlike their elements, which count from 1.
        EXPECT_EQ(term.P, -1);
        EXPECT_EQ(term.PId, 0);
        EXPECT_EQ(term.U, c.usage);
        EXPECT_EQ(term.R, "1");
        EXPECT_FALSE(term.D.has_value());
        const Segment& segment = set->GetSegment(term.Id);
        EXPECT_EQ(segment.Tag, c.tag);
        EXPECT_EQ(segment.FC, 0);
        EXPECT_EQ(segment.SC, 0);
        EXPECT_FALSE(segment.Rules);
        EXPECT_FALSE(segment.SeqC);
        ASSERT_TRUE(segment.S);
        EXPECT_EQ(*segment.S, c.members);
        // Restarts for each segment, so for TA1 term 20 has position 1 and term 24 has position 5.
        int32_t position = 0;
        for (int32_t member : *segment.S) {
            const Term& element = set->GetTerm(member);
            EXPECT_EQ(element.T, KindElement);
            EXPECT_EQ(element.L, 1);
            EXPECT_EQ(element.U, u'M');
            EXPECT_EQ(element.P, ++position);
            EXPECT_EQ(element.PId, c.ordinal);
            ASSERT_TRUE(element.D);
            // The underscore belongs to the suffix: without it, position 1 would also accept a
            // name ending in "_11".
            EXPECT_TRUE(element.D->ends_with(std::string("_") + std::to_string(position))) << *element.D;
            EXPECT_NO_THROW(set->GetElement(element.Id));
        }
    }
}

TEST(EnvelopeSet, NamesAndSharedDefinitions) {
    auto set = FSet::CreateInstance("X12");
    // The suffix is the ordinal minus that of the owning segment: 12 - 1 = 11 in ISA, 34 - 26 = 8
    // in GS.
    const std::pair<int32_t, const char*> names[] = {
        {2, "AuthorizationInformationQualifier_1"}, {12, "InterchangeControlStandardsIdentifier_11"},
        {15, "AcknowledgementRequested_14"},        {17, "ComponentElementSeparator_16"},
        {23, "InterchangeAcknowledgmentCode_4"},    {27, "CodeIdentifyingInformationType_1"},
        {32, "GroupControlNumber_6"},               {34, "VersionAndRelease_8"},
        {37, "NumberOfIncludedSets_1"},             {38, "GroupControlNumber_2"},
        {41, "NumberOfIncludedGroups_1"},           {42, "InterchangeControlNumber_2"},
    };
    for (const auto& [ordinal, name] : names) EXPECT_EQ(set->GetTerm(ordinal).D, name);

    // The documented ids, and one definition serving several positions.
    EXPECT_EQ(set->GetTerm(2).Id, -1093379074);
    EXPECT_EQ(set->GetTerm(27).Id, 993089498);
    EXPECT_EQ(set->GetTerm(32).Id, 1175659098);
    EXPECT_EQ(set->GetTerm(38).Id, 1175659098);
    // Equal ids under different ordinals mean one shared definition, so changing it affects each
    // position that uses it. Here these are the fifth and seventh elements of ISA.
    EXPECT_EQ(set->GetTerm(6).Id, set->GetTerm(8).Id);
    EXPECT_EQ(set->GetTerm(14).Id, set->GetTerm(20).Id);
    EXPECT_EQ(set->GetTerm(14).Id, set->GetTerm(42).Id);
    EXPECT_EQ(set->GetTerm(10).Id, set->GetTerm(21).Id);
    EXPECT_EQ(set->GetTerm(11).Id, set->GetTerm(22).Id);

    const Element& i01 = set->GetElement(-1093379074);
    EXPECT_EQ(i01.Tag, "I01");
    EXPECT_EQ(i01.T, "X12_ID_I01");
    // Term 38 in GE has this id as well, so the same length limits apply there.
    const Element& gs06 = set->GetElement(1175659098);
    EXPECT_EQ(gs06.Tag, "28");
    EXPECT_EQ(gs06.Min, 1);
    EXPECT_EQ(gs06.Max, 9);
}

TEST(EnvelopeSet, CodeLists) {
    auto set = FSet::CreateInstance("X12");
    // Codes are enclosed by commas, including the first and last, so a code can be looked for
    // together with both its commas.
    EXPECT_EQ(set->GetCodeSet(-1093379074), ",00,01,02,03,04,05,06,");
    const std::string_view i18 = set->GetCodeSet(set->GetTerm(24).Id);
    EXPECT_TRUE(i18.starts_with(",000,001,"));
    EXPECT_TRUE(i18.ends_with(",030,031,"));
    // The opening comma, then 32 codes from 000 to 031 at three digits and a comma each: 1 + 128 =
    // 129.
    EXPECT_EQ(i18.size(), 1 + 32 * 4u);
    EXPECT_EQ(set->GetCodeSet(set->GetTerm(3).Id), "");  // I02: present but empty
    // GetCodeSet gives empty text both for an empty list and for no list, so only Contains can
    // tell the two apart.
    EXPECT_TRUE(set->Codes->Contains(set->GetTerm(3).Id));
    EXPECT_FALSE(set->Codes->Contains(set->GetTerm(10).Id));  // I08: no list at all
    const std::string_view gs01 = set->GetCodeSet(993089498);
    // 262 two-character codes, each with its comma, after the opening comma: 787 characters.
    EXPECT_EQ(gs01.size(), 1 + 262 * 3u);
    EXPECT_TRUE(gs01.starts_with(",AA,AB,"));
    EXPECT_TRUE(gs01.ends_with(",WR,WT,"));
    EXPECT_EQ(set->GetCodeSet(set->GetTerm(16).Id), ",I,P,T,");
    EXPECT_EQ(set->GetCodeSet(set->GetTerm(23).Id), ",A,E,R,");
    for (const auto& [id, code] : *set->Codes) EXPECT_FALSE(code.P.has_value());
}

TEST(EnvelopeSet, ControlsAndUnusedOrdinals) {
    auto set = FSet::CreateInstance("X12");
    const std::pair<const char*, int32_t> controls[] = {
        {"ISA", 1}, {"TA1", 19}, {"GS", 26}, {"GE", 36}, {"IEA", 40}, {"isa", -1}, {"ST", -1}, {"", -1},
    };
    for (const auto& [tag, expected] : controls) {
        // Starts at a value no row expects, which proves that a failed lookup writes -1 instead of
        // leaving the variable alone.
        int32_t ordinal = 99;
        EXPECT_EQ(set->TryGetFromControls(tag, ordinal), expected > 0) << tag;
        EXPECT_EQ(ordinal, expected) << tag;
    }
    // The gaps between the segments, plus 43 just below OrdinalIndex.
    for (int32_t unused : {18, 25, 35, 39, 43})
        EXPECT_EQ(FailureOf([&] { set->GetTerm(unused); }), "No term defined for id = " + std::to_string(unused));
    EXPECT_FALSE(set->GetParentLoopId(1).has_value());
    EXPECT_THROW(set->SetX12Headers(), std::runtime_error);
}
