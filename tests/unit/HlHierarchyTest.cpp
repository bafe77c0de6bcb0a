#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "InlineFormatSet.h"
#include "text/WholeNumber.h"
#include "validation/HlHierarchy.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;
using Testing::FailureOf;
using Testing::InlineFormatSet;

namespace {

// Every error is recorded: no error limit applies.
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// Three nested HL loops as in a claim: 2000A (HL at ordinal 101) holds 2000B
// (HL 111), which holds 2000C (HL 121). An HL of level A alone has no parent
// level in the template, so sets using only level A are checked by ids alone.
// Loop X holds an HL template that lists only three elements.
InlineFormatSet Levels() {
    InlineFormatSet f;
    f.Element(600, "628").Element(601, "734").Element(602, "735").Element(603, "736");
    f.Segment(400, "HL", 0, 0, {102, 103, 104, 105})
        .Segment(401, "HL", 0, 0, {112, 113, 114, 115})
        .Segment(402, "HL", 0, 0, {122, 123, 124, 125})
        .Segment(403, "HL", 0, 0, {132, 133, 134});
    f.Group(500, "2000A", {101, 110}).Group(501, "2000B", {111, 120}).Group(502, "2000C", {121});
    f.Group(503, "X", {131});
    f.Term(100, KindLoop, 500).Term(101, KindSegment, 400, 100);
    f.Term(110, KindLoop, 501, 100).Term(111, KindSegment, 401, 110);
    f.Term(120, KindLoop, 502, 110).Term(121, KindSegment, 402, 120);
    f.Term(130, KindLoop, 503).Term(131, KindSegment, 403, 130);
    for (int32_t hl : {101, 111, 121, 131}) {
        for (int32_t k = 0; k < 4; ++k) f.Term(hl + 1 + k, KindElement, 600 + k, hl);
    }
    return f;
}

struct Found {
    int hl;       // the HL's place in the list
    int code;
    int element;  // 1 HL01, 2 HL02, 4 HL04
    std::optional<std::string> data;
    bool operator==(const Found&) const = default;
};
void PrintTo(const Found& f, std::ostream* os) {
    *os << "(HL " << f.hl << ", " << f.code << ", element " << f.element << ", " << f.data.value_or("none") << ")";
}

// "A:HL*1**20*1" places the segment at level A, and so on.
int32_t TermOf(char level) { return level == 'A' ? 101 : level == 'B' ? 111 : 121; }

}  // namespace

TEST(HlHierarchy, ChecksIdsParentsAndChildCodes) {
    struct Case {
        const char* name;
        bool skipSequence;
        std::vector<std::string> hls;  // at positions 20, 21, ...
        std::vector<Found> errors;
    };
    const Case cases[] = {
        // Ids alone (no template parent level).
        {"a lone parent", false, {"A:HL*1**20*1"}, {{0, 36, 4, "1"}}},
        {"a lone leaf", false, {"A:HL*1**20*0"}, {}},
        {"first id not 1", false, {"A:HL*2**20*0"}, {{0, 35, 1, "2"}}},
        {"first id not 1, sequence not checked", true, {"A:HL*2**20*0"}, {}},
        {"root names a parent", false, {"A:HL*1*5*20*0"}, {{0, 34, 2, "5"}}},
        {"root names itself", false, {"A:HL*1*1*20*0"}, {{0, 37, 2, "1"}}},
        {"parent and children", false, {"A:HL*1**20*1", "A:HL*2*1*22*0", "A:HL*3*1*22*0"}, {}},
        {"a gap in the ids", false, {"A:HL*1**20*1", "A:HL*2*1*22*0", "A:HL*4*1*22*0"}, {{2, 43, 1, "4"}}},
        {"a gap, sequence not checked", true, {"A:HL*1**20*1", "A:HL*2*1*22*0", "A:HL*4*1*22*0"}, {}},
        {"an id that is no number", false, {"A:HL*1**20*1", "A:HL*A*1*22*0"}, {{1, 42, 1, "A"}}},
        {"an id that is no number, sequence not checked", true, {"A:HL*1**20*1", "A:HL*A*1*22*0"}, {}},
        {"a parent id shared by two", false,
         {"A:HL*1**20*1", "A:HL*1**20*1", "A:HL*3*1*22*0"},
         {{1, 38, 2, std::nullopt}, {2, 33, 2, "1"}}},
        {"a parent id that names no HL", false, {"A:HL*1**20*1", "A:HL*2*9*22*0"},
         {{0, 36, 4, "1"}, {1, 38, 2, "9"}}},
        {"a parent not marked as one", false, {"A:HL*1**20*0", "A:HL*2*1*22*0"}, {{1, 41, 4, "0"}}},
        {"a parent marked with nothing", false, {"A:HL*1**20", "A:HL*2*1*22*0"}, {}},
        // The id after the largest 32-bit id is no 32-bit number: it must
        // not wrap around to the lowest.
        {"ids at the 32-bit limit", false,
         {"A:HL*2147483647**20*1", "A:HL*-2147483648*2147483647*22*0"},
         {{0, 35, 1, "2147483647"}, {1, 43, 1, "-2147483648"}}},
        // Parents by template level.
        {"three levels", false, {"A:HL*1**20*1", "B:HL*2*1*22*1", "C:HL*3*2*23*0"}, {}},
        {"a child without parent id", false, {"A:HL*1**20", "B:HL*2**22*0"}, {{1, 39, 2, std::nullopt}}},
        {"a child naming another parent", false, {"A:HL*1**20", "B:HL*2*7*22*0"}, {{1, 40, 2, "7"}}},
        {"the parent is the last HL of the level above", false,
         {"A:HL*1**20*1", "B:HL*2*1*22*0", "A:HL*3**20", "B:HL*4*1*22*0"},
         {{3, 40, 2, "1"}}},
        {"a second root naming a parent", false,
         {"A:HL*1**20*1", "B:HL*2*1*22*0", "A:HL*3*5*20*1", "B:HL*4*3*22*0"},
         {{2, 34, 2, "5"}}},
        {"a child marked as parent without children", false, {"A:HL*1**20*1", "B:HL*2*1*22*1"},
         {{1, 36, 4, "1"}}},
        // A blank HL02 names no parent and a blank HL01 has no children: an
        // HL whose id is missing must not become the root's parent, nor the
        // child of every root.
        {"an HL without id after a root, ids alone", false, {"A:HL*1**20*0", "A:HL**"},
         {{1, 38, 2, std::nullopt}}},
        {"an HL without id below a root", false, {"A:HL*1**20*1", "B:HL**"},
         {{0, 36, 4, "1"}, {1, 39, 2, std::nullopt}}},
        {"an HL without id announcing a child", false, {"A:HL*1**20*1", "B:HL**1*22*1"}, {{1, 36, 4, "1"}}},
        // More roots than scan the list: their children are found in the table.
        {"five roots announcing children, the third without", false,
         {"A:HL*1**20*1", "B:HL*2*1*22*0", "A:HL*3**20*1", "B:HL*4*3*22*0", "A:HL*5**20*1", "A:HL*6**20*1",
          "B:HL*7*6*22*0", "A:HL*8**20*1", "B:HL*9*8*22*0"},
         {{4, 36, 4, "1"}}},
        // Children that do not follow their parent, found in the table and
        // by a scan of the list.
        {"children after all the roots, found in the table", false,
         {"A:HL*1**20*1", "A:HL*2**20*1", "A:HL*3**20*1", "A:HL*4**20*1", "A:HL*5**20*1", "A:HL*6*1*22*0",
          "A:HL*7*2*22*0", "A:HL*8*4*22*0", "A:HL*9*5*22*1", "B:HL*10*9*22*0"},
         {{2, 36, 4, "1"}}},
        {"a child after another root, found by a scan", false,
         {"A:HL*1**20*1", "A:HL*2**20*1", "A:HL*3*1*22*1", "B:HL*4*3*22*0"},
         {{1, 36, 4, "1"}}},
    };
    for (const auto& c : cases) {
        auto f = Levels();
        const FSet& set = f.Set();
        HlHierarchy hierarchy;
        for (std::size_t i = 0; i < c.hls.size(); ++i) {
            const Term& term = set.GetTerm(TermOf(c.hls[i][0]));
            hierarchy.Add(c.hls[i].substr(2), set.GetSegment(term.Id), term, static_cast<int32_t>(20 + i), U'*', set);
        }
        ValidationSet result;
        hierarchy.Validate(c.skipSequence, result, set, kNoLimit);
        std::vector<Found> found;
        for (const auto& e : result.Errors()) {
            found.push_back({e.Index - 21, e.Code, e.ElementIndex, e.Data});
            EXPECT_EQ(e.Tag, "HL") << c.name;
            EXPECT_EQ(e.CompositeIndex, 1) << c.name;
            EXPECT_EQ(e.RepetitionIndex, 1) << c.name;
            const char* tags[] = {"628", "734", "", "736"};
            EXPECT_EQ(e.ETag, tags[e.ElementIndex - 1]) << c.name;
        }
        EXPECT_EQ(found, c.errors) << c.name;
    }
}

TEST(HlHierarchy, ClearForgetsTheTransactionSet) {
    auto f = Levels();
    const FSet& set = f.Set();
    const Term& a = set.GetTerm(101);
    const Term& b = set.GetTerm(111);
    HlHierarchy hierarchy;
    hierarchy.Add("HL*1**20*1", set.GetSegment(a.Id), a, 0, U'*', set);
    hierarchy.Clear();
    EXPECT_TRUE(hierarchy.Empty());
    // The level-A HL of the old set is no parent in the new one.
    hierarchy.Add("HL*1**22*0", set.GetSegment(b.Id), b, 5, U'*', set);
    EXPECT_EQ(hierarchy.Contexts()[0].TemplateParent(), -1);
    ValidationSet result;
    hierarchy.Validate(false, result, set, kNoLimit);
    EXPECT_EQ(result.ErrorsCount(), 0);
}

// One validator checks the transaction sets of every format set it meets,
// and term ordinals are numbered per set: what the hierarchy learnt of a
// term's parent level in one set must not answer for the same ordinal in
// the next. Here level B sits under level A in the first set and beside it
// in the second.
TEST(HlHierarchy, ATermOrdinalOfAnotherFormatSetIsLookedUpAfresh) {
    auto nested = Levels();
    InlineFormatSet flat;
    flat.Element(600, "628").Element(601, "734").Element(602, "735").Element(603, "736");
    flat.Segment(400, "HL", 0, 0, {102, 103, 104, 105}).Segment(401, "HL", 0, 0, {112, 113, 114, 115});
    flat.Group(500, "2000A", {101}).Group(501, "2000B", {111});
    flat.Term(100, KindLoop, 500).Term(101, KindSegment, 400, 100);
    flat.Term(110, KindLoop, 501).Term(111, KindSegment, 401, 110);
    for (int32_t hl : {101, 111})
        for (int32_t k = 0; k < 4; ++k) flat.Term(hl + 1 + k, KindElement, 600 + k, hl);

    const auto check = [](HlHierarchy& hierarchy, const FSet& set) {
        const Term& a = set.GetTerm(101);
        const Term& b = set.GetTerm(111);
        hierarchy.Add("HL*1**20*0", set.GetSegment(a.Id), a, 0, U'*', set);
        hierarchy.Add("HL*2**22*0", set.GetSegment(b.Id), b, 1, U'*', set);
        ValidationSet result;
        hierarchy.Validate(false, result, set, kNoLimit);
        hierarchy.Clear();
        std::vector<int32_t> codes;
        for (const auto& e : result.Errors()) codes.push_back(e.Code);
        return codes;
    };
    HlHierarchy fresh;
    const std::vector<int32_t> alone = check(fresh, flat.Set());
    HlHierarchy reused;
    const std::vector<int32_t> underA = check(reused, nested.Set());
    ASSERT_NE(underA, alone);  // the two templates judge the same HLs apart
    EXPECT_EQ(check(reused, flat.Set()), alone);
    EXPECT_EQ(check(reused, nested.Set()), underA);
}

TEST(HlHierarchy, ATemplateShorterThanTheSegmentIsAFormatSetFault) {
    auto f = Levels();
    const FSet& set = f.Set();
    const Term& term = set.GetTerm(131);
    const Segment& shortHl = set.GetSegment(term.Id);
    HlHierarchy hierarchy;
    EXPECT_EQ(FailureOf([&] { hierarchy.Add("HL*1**20*1", shortHl, term, 0, U'*', set); }),
              "The HL segment template has 3 elements, so HL04 cannot be checked.");
    EXPECT_TRUE(hierarchy.Empty());
    EXPECT_EQ(FailureOf([&] { hierarchy.Add("HL*1**20", shortHl, term, 0, U'*', set); }), "(no failure)");
    EXPECT_EQ(hierarchy.Contexts()[0].ElementOrdinal(2), 0);
}

TEST(HlContext, KeepsItsTextsWhenTheSegmentIsOverwritten) {
    auto f = Levels();
    const FSet& set = f.Set();
    const Term& term = set.GetTerm(101);
    std::string segment = "HL*123456789012*123456789011*20*1";  // longer than stays inline
    HlContext hl(segment, set.GetSegment(term.Id), term, 3, U'*', 0, -1);
    segment.assign(segment.size(), '#');
    const HlContext copy = hl;
    EXPECT_EQ(copy.Id(), "123456789012");
    EXPECT_EQ(copy.ParentId(), "123456789011");
    EXPECT_EQ(copy.ChildCode(), "1");
    EXPECT_EQ(copy.GetIdInt(), std::nullopt);  // beyond 32 bits
    EXPECT_EQ(copy.ElementOrdinal(0), 102);
    EXPECT_EQ(copy.ElementOrdinal(2), 105);
}

// HL01 is read as a number by a short road for plain digits: it must answer
// what the general read answers.
TEST(HlContext, ReadsTheIdAsTheGeneralNumberReadDoes) {
    auto f = Levels();
    const FSet& set = f.Set();
    const Term& term = set.GetTerm(101);
    const char* const ids[] = {"",           "0",          "1",           "0001",      "-0",
                               "-1",         "+5",         " 7",          "7 ",        "  ",
                               "12A",        "A",          "1.0",         "\xD9\xA3",  "123456789",
                               "999999999",  "1000000000", "2147483647",  "2147483648", "-2147483648",
                               "0000000012", "99999999999999999999", "-", "+"};
    for (const std::string id : ids) {
        const HlContext hl("HL*" + id + "**20*1", set.GetSegment(term.Id), term, 0, U'*', 0, -1);
        EXPECT_EQ(hl.Id(), id);
        EXPECT_EQ(hl.GetIdInt(), WholeNumber::ParseInt32(id)) << "'" << id << "'";
    }
}

// The texts are copied by stores chosen by their length: texts of every
// length must survive the segment and a copy.
TEST(HlContext, KeepsTextsOfEveryLength) {
    auto f = Levels();
    const FSet& set = f.Set();
    const Term& term = set.GetTerm(101);
    for (std::size_t length = 0; length <= 40; ++length) {
        // Every byte differs, so a byte copied to the wrong place shows.
        const std::string id = std::string("0123456789abcdefghijklmnopqrstuvwxyz").substr(0, length / 2);
        const std::string parentId = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, length - length / 2);
        std::string segment = "HL*" + id + "*" + parentId + "*20*1";
        std::optional<HlContext> hl;
        hl.emplace(segment, set.GetSegment(term.Id), term, 0, U'*', 0, -1);
        segment.assign(segment.size(), '#');
        const HlContext copy = *hl;
        hl.reset();
        EXPECT_EQ(copy.Id(), id) << length;
        EXPECT_EQ(copy.ParentId(), parentId) << length;
        EXPECT_EQ(copy.ChildCode(), "1") << length;
    }
}

// The hierarchy keeps the texts of all its HLs in one store that grows as
// they come and is reused by the next transaction set: every HL must keep
// its own texts through the growth and through Clear.
TEST(HlHierarchy, KeepsEveryHlsTextsAsTheSetGrows) {
    auto f = Levels();
    const FSet& set = f.Set();
    const Term& term = set.GetTerm(101);
    const std::string digits = "12345678901234567890123456789012345678901";
    for (const std::size_t hls : {3u, 400u, 50u}) {
        HlHierarchy hierarchy;
        for (int round = 0; round < 2; ++round) {
            std::vector<std::string> ids, parentIds;
            for (std::size_t i = 0; i < hls; ++i) {
                ids.push_back(digits.substr(0, 1 + (i + round) % 40));
                parentIds.push_back(i % 3 == 0 ? std::string() : std::string((i * 7) % 23, 'P'));
                hierarchy.Add("HL*" + ids.back() + "*" + parentIds.back() + "*20*" + std::to_string(i % 2),
                              set.GetSegment(term.Id), term, static_cast<int32_t>(i), U'*', set);
            }
            const std::vector<HlContext> kept = hierarchy.Contexts();
            ASSERT_EQ(kept.size(), hls);
            for (std::size_t i = 0; i < hls; ++i) {
                EXPECT_EQ(kept[i].Id(), ids[i]) << hls << " " << i;
                EXPECT_EQ(kept[i].ParentId(), parentIds[i]) << hls << " " << i;
                EXPECT_EQ(kept[i].ChildCode(), std::to_string(i % 2)) << hls << " " << i;
                EXPECT_EQ(kept[i].GetIdInt(), WholeNumber::ParseInt32(ids[i])) << hls << " " << i;
                EXPECT_EQ(kept[i].Position(), static_cast<int32_t>(i));
                EXPECT_EQ(kept[i].Index(), static_cast<int32_t>(i));
                EXPECT_EQ(kept[i].ElementOrdinal(1), 103);
            }
            hierarchy.Clear();
        }
    }
}
