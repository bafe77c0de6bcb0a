/*
 * Tests how the text of a segment is matched against a format template. IsMatch compares the
 * segment's qualifiers with the code lists of its definition, and TryMatch starts from a candidate
 * term, looks into loops and any-order groups, and returns the ordinal reached with the candidates
 * that may follow. Both depend on reading qualifiers and looking up codes, which the GetQualifiers
 * and IsCodeMatch tests cover directly. The small templates built here supply the definitions, and
 * one test compares qualifier reading with a plain split over random segments.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "InlineFormatSet.h"
#include "formats/Failures.h"
#include "formats/SegmentHelper.h"
#include "text/Unicode.h"

using namespace Rov::Uridodu;
using Rov::Uridodu::Testing::FailureOf;
using Rov::Uridodu::Testing::InlineFormatSet;

namespace {

// Leaves the repetition separator unset, as none of these tests assigns one.
Separators Delimiters(char32_t element = U'*', char32_t component = U':') {
    Separators separators;
    separators.Segment = U'~';
    separators.DataElement = element;
    separators.ComponentDataElement = component;
    return separators;
}

// Segment definitions with and without qualifier lists:
//   1 REF: FC 100 (",00,01,"), SC 0     2 N1: FC 0, SC 101 (",AB,CD,")
//   3 HL:  FC 102 (",S,O,I,")            4 DTM: FC 103 (empty list)
//   5 PER: FC 104 (no entry)             6 BEG: FC 0, SC 0
InlineFormatSet QualifierTemplate() {
    InlineFormatSet b;
    // Lists are framed by commas at both ends. List 103 exists but is empty, whereas 104 is named
    // by PER and never defined, so the two cases stay distinct.
    b.Codes(100, ",00,01,").Codes(101, ",AB,CD,").Codes(102, ",S,O,I,").Codes(103, "");
    b.Segment(1, "REF", 100).Segment(2, "N1", 0, 101).Segment(3, "HL", 102);
    b.Segment(4, "DTM", 103).Segment(5, "PER", 104).Segment(6, "BEG");
    // TD5 carries both lists, so its first and second qualifiers must both be accepted.
    b.Segment(7, "TD5", 100, 101);
    return b;
}

}  // namespace

// FC is compared with element 1, or element 3 for HL, and SC with element 2. In REF*01:ZZ*X
// element 1 is 01:ZZ, its first component 01 is in ",00,01,", and the segment matches. A missing
// or empty qualifier is skipped, not refused.
TEST(SegmentMatch, QualifierCodes) {
    auto b = QualifierTemplate();
    const FSet& set = b.Set();
    const Separators separators = Delimiters();
    struct Case {
        int32_t segment;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {6, "BEG*ZZ*QQ", true},     // no lists: anything goes
        {1, "REF*01*X", true},
        {1, "REF*00", true},
        {1, "REF*02*X", false},
        {1, "REF**X", true},        // empty qualifier is not compared
        {1, "REF", true},           // tag alone
        {1, "REF*", true},          // separator, then an empty qualifier
        {1, "REF*01:ZZ*X", true},   // only the first component counts
        {1, "REF*ZZ:01*X", false},
        {1, "REF*0*X", false},
        {1, "REF*01,00*X", false},  // a value holding the list's comma is no code
        {2, "N1*ZZ*AB", true},      // element 1 not compared without FC
        {2, "N1*ZZ*ab", true},      // letter case is ignored
        {2, "N1*AB*ZZ", false},
        {2, "N1*AB", true},         // element 2 missing
        {7, "TD5*01*CD", true},
        {7, "TD5*01*XX", false},
        {7, "TD5*XX*CD", false},
        {3, "HL*1**S", true},       // HL03 against FC
        {3, "HL*1*0*o", true},
        {3, "HL*ZZ*1*X", false},
        {3, "HL*S*S", true},        // HL01 is never compared; HL03 missing
        {3, "HL*1**S*1", true},
        {4, "DTM*ANY", true},       // empty list admits anything
        {5, "PER*ANY", true},       // no list at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.IsMatch(c.text, set.GetSegment(c.segment), &separators, 0), c.match) << c.text;
    }
}

// In UTF-8 these delimiters take two and three bytes. Stepping over one byte only would leave the
// rest in the qualifier and no code would match. In the HL case element 2 is empty and element 3
// is I, which list 102 holds.
TEST(SegmentMatch, MultiByteDelimiters) {
    auto b = QualifierTemplate();
    const FSet& set = b.Set();
    const Separators separators = Delimiters(U'\u00A7', U'\u2192');  // § and →
    EXPECT_TRUE(set.IsMatch("REF\u00A701\u2192ZZ\u00A7X", set.GetSegment(1), &separators, 0));
    EXPECT_FALSE(set.IsMatch("REF\u00A702\u2192ZZ\u00A7X", set.GetSegment(1), &separators, 0));
    EXPECT_TRUE(set.IsMatch("HL\u00A71\u00A7\u00A7I", set.GetSegment(3), &separators, 0));
}

// Separators are demanded only when the definition has a list and the text goes on after the tag.
// REF alone has a list but no element to read, and BEG has elements but no list.
TEST(SegmentMatch, NeedsComponentSeparatorOnlyToReadQualifiers) {
    auto b = QualifierTemplate();
    const FSet& set = b.Set();
    Separators noComponent = Delimiters();
    noComponent.ComponentDataElement.reset();
    EXPECT_THROW(set.IsMatch("REF*01", set.GetSegment(1), &noComponent, 0), ArgumentNullError);
    EXPECT_THROW(set.IsMatch("REF*01", set.GetSegment(1), nullptr, 0), ArgumentNullError);
    // Called once more because EXPECT_THROW checks the type but does not hand over the exception.
    // A call that does not throw is already caught by the check above.
    try {
        set.IsMatch("REF*01", set.GetSegment(1), nullptr, 0);
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.Argument, "separators");
    }
    // Not needed when nothing is compared.
    EXPECT_TRUE(set.IsMatch("BEG*01", set.GetSegment(6), nullptr, 0));
    EXPECT_TRUE(set.IsMatch("REF", set.GetSegment(1), nullptr, 0));
}

namespace {

// The qualifiers cut the plain way: split into elements, then take the first
// component.
std::string_view FirstComponentOf(std::string_view segment, std::string_view element, std::string_view component,
                                  int at) {
    // Steps over as many element separators as the position asks for: in HL*1**S position 3 starts
    // at S. Running out of separators gives an empty result, the same as an empty element. The
    // result points into the segment, which must outlive it.
    std::size_t start = 0;
    for (int k = 0; k < at; ++k) {
        const std::size_t next = segment.find(element, start);
        if (next == std::string_view::npos) return {};
        start = next + element.size();
    }
    std::string_view value = segment.substr(start);
    // A delimiter that is not found gives npos, and substr then keeps the whole rest.
    value = value.substr(0, value.find(element));
    return value.substr(0, value.find(component));
}

}  // namespace

// Checks GetQualifiers against the simple split above on random segments, first element and second
// element alike. The delimiter pairs cover one character in both roles, delimiters of different
// byte lengths and the null character.
TEST(SegmentMatch, QualifiersAgreeWithAPlainSplit) {
    const std::pair<char32_t, char32_t> delimiters[] = {
        {U'*', U':'}, {U'|', U'|'}, {U'\u00A7', U'\u2192'}, {U'*', U'\u2192'}, {U'\u00A7', U':'}, {U'\0', U'^'}};
    // A lone "*" or ":" stands for the current delimiter and is listed twice so that it comes up
    // more often. "X:" and "*Y" go in literally, so their punctuation is data unless it happens to
    // be the delimiter.
    const char* const pieces[] = {"HL", "N1", "01", "a", "\u00e9", "", "*", ":", "*", ":", "X:", "*Y"};
    // The fixed seed makes each run produce the same segments, so a failure can be repeated.
    std::mt19937 rng(11);
    for (const auto& [e, c] : delimiters) {
        const Separators separators = Delimiters(e, c);
        const std::string element = Unicode::ToUtf8(e);
        const std::string component = Unicode::ToUtf8(c);
        for (int round = 0; round < 400; ++round) {
            std::string segment;
            // Draws 0 to 8 pieces, so empty segments occur too. The count is unsigned; testing it
            // before the decrement ends the loop at zero.
            for (auto n = rng() % 9; n-- > 0;) {
                // Held as a std::string so that the comparisons below look at the text, not at
                // pointers.
                const std::string piece = pieces[rng() % std::size(pieces)];
                segment += piece == "*" ? element : piece == ":" ? component : piece;
            }
            // Reading as HL moves the first qualifier from element 1 to element 3; the second
            // stays at element 2.
            for (const bool isHL : {false, true}) {
                const std::string_view first = FirstComponentOf(segment, element, component, isHL ? 3 : 1);
                const std::string_view second = FirstComponentOf(segment, element, component, 2);
                const auto all = SegmentHelper::GetQualifiers(segment, separators, isHL);
                EXPECT_EQ(all.First, first) << segment << (isHL ? " as HL" : "");
                EXPECT_EQ(all.Second, second) << segment << (isHL ? " as HL" : "");
                // This overload takes ready-made delimiters and two flags for the qualifiers
                // wanted. The one not asked for must come back empty even if the segment has it.
                const Utf8Char de(e), ce(c);
                EXPECT_EQ(SegmentHelper::GetQualifiers(segment, de, ce, isHL, true, false).First, first) << segment;
                EXPECT_EQ(SegmentHelper::GetQualifiers(segment, de, ce, isHL, true, false).Second, "") << segment;
                EXPECT_EQ(SegmentHelper::GetQualifiers(segment, de, ce, isHL, false, true).First, "") << segment;
                EXPECT_EQ(SegmentHelper::GetQualifiers(segment, de, ce, isHL, false, true).Second, second) << segment;
            }
        }
    }
}

namespace {

//   50 REF (FC 100)           60 loop N1LOOP: 61 N1, 62 N3, 63 N4      64 loop SOLO: 65 LIN
//   70 any-order: 71 DTM, 72 loop PERLOOP (73 PER, 74 REF), 75 loop ONLY (76 TD5), 77 element
//   80 element term
InlineFormatSet CandidateTemplate() {
    // A loop or group term points to a Group by id, and the Group lists its members as term
    // ordinals: term 60 leads to group 20 with members 61, 62 and 63. The REF definition is shared
    // by terms 50 and 74.
    InlineFormatSet b;
    b.Codes(100, ",00,01,");
    b.Segment(1, "REF", 100).Segment(2, "N1").Segment(3, "N3").Segment(4, "N4");
    b.Segment(5, "LIN").Segment(6, "DTM").Segment(7, "PER").Segment(8, "TD5");
    b.Term(50, KindSegment, 1);
    b.Term(60, KindLoop, 20).Term(61, KindSegment, 2, 60).Term(62, KindSegment, 3, 60);
    b.Term(63, KindSegment, 4, 60).Group(20, "N1LOOP", {61, 62, 63});
    b.Term(64, KindLoop, 21).Term(65, KindSegment, 5, 64).Group(21, "SOLO", {65});
    b.Term(70, KindAllGroup, 30).Term(71, KindSegment, 6, 70).Term(72, KindLoop, 22, 70);
    b.Term(73, KindSegment, 7, 72).Term(74, KindSegment, 1, 72).Term(75, KindLoop, 23, 70);
    b.Term(76, KindSegment, 8, 75).Term(77, KindElement, 9, 70);
    // Element term 77 comes first in the any-order group, so matching has to pass over a member
    // that is not a segment.
    b.Group(30, "ALL", {77, 71, 72, 75}).Group(22, "PERLOOP", {73, 74}).Group(23, "ONLY", {76});
    b.Term(80, KindElement, 9);
    // A loop without members, for the test of broken templates.
    b.Term(90, KindLoop, 24).Group(24, "EMPTY", {});
    return b;
}

}  // namespace

// A loop is opened by its first member only. For PER under candidate 70, loop 72 is entered
// through 73, so what may follow is the rest of that loop, 74, and then the whole member list of
// the group, since its members may come in any order and again. On a failed match the ordinal is
// the candidate itself.
TEST(SegmentMatch, TryMatchCandidates) {
    auto b = CandidateTemplate();
    const FSet& set = b.Set();
    const Separators separators = Delimiters();
    struct Case {
        const char* text;
        const char* tag;
        int32_t candidate;
        bool matched;
        int32_t ordinal;
        std::vector<int32_t> next;
    };
    const Case cases[] = {
        {"REF*01", "REF", 50, true, 50, {}},
        {"REF*02", "REF", 50, false, 50, {}},      // qualifier outside the list
        {"ref*01", "ref", 50, false, 50, {}},      // tags compare case-sensitively
        {"N1*ST", "N1", 60, true, 61, {62, 63}},   // loop: the members after its trigger
        {"N3*X", "N3", 60, false, 60, {}},         // only the trigger opens a loop
        {"LIN*1", "LIN", 64, true, 65, {}},        // loop of its trigger alone
        {"DTM*1", "DTM", 70, true, 71, {77, 71, 72, 75}},
        {"PER*IC", "PER", 70, true, 73, {74, 77, 71, 72, 75}},
        {"TD5*1", "TD5", 70, true, 76, {77, 71, 72, 75}},
        {"REF*01", "REF", 70, false, 70, {}},      // a loop's second member cannot open it
        {"N1*ST", "N1", 80, false, 80, {}},        // element candidate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MatchResult result = set.TryMatch(c.text, c.tag, c.candidate, &separators, 3);
        EXPECT_EQ(result.Matched(), c.matched);
        EXPECT_EQ(result.Ordinal, c.ordinal);
        // Next is read only after a match; failed rows say nothing about it.
        if (result.Matched()) {
            EXPECT_EQ(*result.Next, c.next);
        }
    }
}

// Compares addresses, not contents. A list shared with the template must not be changed by whoever
// receives it, as the change would show in the group itself.
TEST(SegmentMatch, TryMatchSharesOrCopiesArrays) {
    auto b = CandidateTemplate();
    const FSet& set = b.Set();
    const Separators separators = Delimiters();
    // An any-order segment member hands out the group's own member list.
    EXPECT_EQ(set.TryMatch("DTM", "DTM", 70, &separators, 0).Next.get(), set.GetLoop(30).S.get());
    // A loop hands out a fresh list, never the loop's own.
    const MatchResult first = set.TryMatch("N1", "N1", 60, &separators, 0);
    // Both results stay alive during the comparison; a list already freed could have its address
    // reused and look like a shared one.
    const MatchResult second = set.TryMatch("N1", "N1", 60, &separators, 0);
    EXPECT_NE(first.Next.get(), set.GetLoop(20).S.get());
    EXPECT_NE(first.Next.get(), second.Next.get());
}

TEST(SegmentMatch, TryMatchFailsOnBrokenTemplates) {
    auto b = CandidateTemplate();
    // Both terms point to ids that no Segment or Group call defines.
    b.Term(91, KindSegment, 404).Term(92, KindLoop, 405);
    const FSet& set = b.Set();
    const Separators separators = Delimiters();
    // The messages name the id whose lookup failed: the term for 999, but the group or segment
    // definition for the others, so term 90 is reported as 24.
    EXPECT_EQ(FailureOf([&] { set.TryMatch("X", "X", 999, &separators, 0); }), "No term defined for id = 999");
    EXPECT_EQ(FailureOf([&] { set.TryMatch("X", "X", 90, &separators, 0); }), "Group is empty for id = 24");
    EXPECT_EQ(FailureOf([&] { set.TryMatch("X", "X", 91, &separators, 0); }), "No segment defined for id = 404");
    EXPECT_EQ(FailureOf([&] { set.TryMatch("X", "X", 92, &separators, 0); }), "No group defined for id = 405");
}

// A value matches if it stands between commas in either list, ignoring case: 1 becomes ",1,",
// which is not in ",00,01,". Values with a comma are refused outright, since ",01,02," would
// otherwise be found across two codes. An empty list matches nothing here, although IsMatch lets
// any qualifier pass for one.
TEST(SegmentHelperCodes, CodeMatch) {
    struct Case {
        const char* value;
        const char* codes;
        const char* second;
        bool match;
    };
    const Case cases[] = {
        {"01", ",00,01,02,03,04,05,06,", "", true},
        {"1", ",00,01,02,03,04,05,06,", "", false},
        {"06", ",00,01,02,03,04,05,06,", "", true},
        {"00", ",00,01,", "", true},
        {"i", ",I,P,T,", "", true},
        {"Zz", ",ZZ,", "", true},
        {"01,02", ",00,01,02,03,", "", false},  // a comma in the value never matches
        {",01", ",00,01,", "", false},
        {"01,", ",00,01,", "", false},
        {"", ",00,01,", "", false},
        {"", ",00,,01,", "", true},             // empty code only between adjacent commas
        {"XX", ",00,01,", ",XX,YY,", true},      // second list
        {"YY", ",00,01,", ",xx,yy,", true},
        {"ZZ", ",00,01,", ",XX,YY,", false},
        {"01", "", "", false},
        {"01", "01", "", false},                  // an unframed list holds no codes
        {"A", ",AB,", "", false},
        {"AB", ",A,B,", "", false},
        {"\u00C9", ",\u00C9,", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentHelper::IsCodeMatch(c.value, c.codes, c.second), c.match)
            << "'" << c.value << "' in '" << c.codes << "' / '" << c.second << "'";
    }
}

// The commas around the code keep A from being found inside AB. An empty code becomes two commas,
// which explains why it matches only a list with adjacent commas.
TEST(SegmentHelperCodes, SearchCode) {
    EXPECT_EQ(SegmentHelper::GetSearchCode("AB"), ",AB,");
    EXPECT_EQ(SegmentHelper::GetSearchCode(""), ",,");
}
