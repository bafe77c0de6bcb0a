#include <gtest/gtest.h>

#include <limits>

#include "InlineFormatSet.h"
#include "formats/SegmentHelper.h"

using namespace Rov::Uridodu;
using Rov::Uridodu::Testing::FailureOf;
using Rov::Uridodu::Testing::InlineFormatSet;

namespace {

// A template with every kind of nesting the lookups tell apart:
//   50 AAA (top level, with element 80)
//   60 loop LOOP1: 61 BBB (trigger), 62 CCC
//   70 any-order ALL1: 71 DDD, 72 loop LOOP2 (73 EEE), 74 any-order ALL2 (75 FFF)
//   100 loop HLS: 101 HL, 102 loop HLO: 103 HL, 104 PRF, 105 loop HLI: 106 HL, 107 LIN
//   110 loop OUTX: 111 loop INNERX (112 HL, 113 REF)   -- an outer loop opening with a loop
//   120 loop EMPTY (no members), 130 loop NULLS (no member list)
InlineFormatSet LookupTemplate() {
    InlineFormatSet b;
    b.Segment(10, "AAA").Segment(11, "BBB").Segment(12, "CCC").Segment(13, "DDD");
    b.Segment(14, "EEE").Segment(15, "HL").Segment(16, "PRF").Segment(17, "LIN");
    b.Segment(18, "FFF").Segment(19, "REF");
    // Segment 44 shares its id with the group INNERX: a lookup that takes a
    // loop term's Id for a segment id would find this HL.
    b.Segment(44, "HL");
    b.Term(50, KindSegment, 10).Term(80, KindElement, 1, 50, "1", "AAA_1", 1);
    b.Term(60, KindLoop, 20, 0, ">1", "LOOP1").Term(61, KindSegment, 11, 60).Term(62, KindSegment, 12, 60);
    b.Group(20, "LOOP1", {61, 62});
    b.Term(70, KindAllGroup, 30).Term(71, KindSegment, 13, 70).Term(72, KindLoop, 21, 70);
    b.Term(73, KindSegment, 14, 72).Term(74, KindAllGroup, 31, 70).Term(75, KindSegment, 18, 74);
    b.Group(30, "ALL1", {71, 72, 74}).Group(21, "LOOP2", {73}).Group(31, "ALL2", {75});
    b.Term(100, KindLoop, 40).Term(101, KindSegment, 15, 100).Term(102, KindLoop, 41, 100);
    b.Term(103, KindSegment, 15, 102).Term(104, KindSegment, 16, 102).Term(105, KindLoop, 42, 102);
    b.Term(106, KindSegment, 15, 105).Term(107, KindSegment, 17, 105);
    b.Group(40, "HLS", {101, 102}).Group(41, "HLO", {103, 104, 105}).Group(42, "HLI", {106, 107});
    b.Term(110, KindLoop, 43).Term(111, KindLoop, 44, 110).Term(112, KindSegment, 15, 111);
    b.Term(113, KindSegment, 19, 111);
    b.Group(43, "OUTX", {111}).Group(44, "INNERX", {112, 113});
    b.Term(120, KindLoop, 45).Group(45, "EMPTY", {});
    b.Term(130, KindLoop, 46);
    b.Set().Groups->Set(46, Group{"NULLS", nullptr});
    b.Term(140, KindSegment, 10, 999);  // parent missing
    b.Codes(7, ",A,B,").Codes(8, std::nullopt);
    Message message;
    message.S = MakeOrdinalList({50, 60, 70});
    b.Set().Messages->Set("850_004010ASCX12", std::move(message));
    return b;
}

}  // namespace

TEST(FSetLookup, MissingEntriesFailWithTheirMessage) {
    auto b = LookupTemplate();
    const FSet& set = b.Set();
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { set.GetTerm(999); }, "No term defined for id = 999"},
        {[&] { set.GetTerm(-7); }, "No term defined for id = -7"},
        {[&] { set.GetElement(3); }, "No element defined for id = 3"},
        {[&] { set.GetComposite(-2147483647 - 1); }, "No composite defined for id = -2147483648"},
        {[&] { set.GetSegment(2147483647); }, "No segment defined for id = 2147483647"},
        {[&] { set.GetLoop(99); }, "No group defined for id = 99"},
        {[&] { set.GetLoop(45); }, "Group is empty for id = 45"},
        {[&] { set.GetLoop(46); }, "Group is empty for id = 46"},
        {[&] { set.GetMessage("850_004010ascx12"); }, "No message defined for id = 850_004010ascx12"},
        {[&] { set.GetParentTerm(set.GetTerm(140)); }, "No term defined for id = 999"},
        {[&] { set.GetParentLoopId(120); }, "Group is empty for id = 45"},
    };
    for (const auto& [action, message] : cases) EXPECT_EQ(FailureOf(action), message);
    EXPECT_NO_THROW(set.GetMessage("850_004010ASCX12"));
}

TEST(FSetLookup, AbsentTablesReadAsEmpty) {
    FSet set;
    EXPECT_EQ(FailureOf([&] { set.GetTerm(1); }), "No term defined for id = 1");
    EXPECT_EQ(FailureOf([&] { set.GetLoop(1); }), "No group defined for id = 1");
    EXPECT_EQ(FailureOf([&] { set.GetMessage(""); }), "No message defined for id = ");
    EXPECT_EQ(set.GetCodeSet(1), "");
    int32_t ordinal = 0;
    EXPECT_FALSE(set.TryGetFromControls("ISA", ordinal));
    EXPECT_EQ(ordinal, -1);
}

TEST(FSetLookup, ParentTermAndCodeSet) {
    auto b = LookupTemplate();
    const FSet& set = b.Set();
    EXPECT_EQ(set.GetParentTerm(set.GetTerm(61)).O, 60);
    for (int32_t pid : {0, -3}) {
        Term orphan;
        orphan.PId = pid;
        const Term& none = set.GetParentTerm(orphan);
        EXPECT_EQ(none.T, 0);
        EXPECT_EQ(none.O, 0);
        EXPECT_EQ(none.Id, 0);
        EXPECT_FALSE(none.R || none.D);
        EXPECT_EQ(none.U, 0);
    }
    EXPECT_EQ(set.GetCodeSet(7), ",A,B,");
    EXPECT_EQ(set.GetCodeSet(8), "");   // list without text
    EXPECT_EQ(set.GetCodeSet(99), "");  // no list
}

TEST(FSetLookup, LoopMembership) {
    auto b = LookupTemplate();
    const FSet& set = b.Set();
    struct Case {
        int32_t ordinal;
        std::optional<std::string> loopId;
        bool trigger;
        int32_t seqOrdinal;
    };
    const Case cases[] = {
        {50, std::nullopt, false, -1},  // top level
        {80, std::nullopt, false, -1},  // element of a top-level segment
        {60, "LOOP1", false, -1},       // a loop term names its own loop
        {61, "LOOP1", true, 61},
        {62, "LOOP1", false, 61},
        {71, std::nullopt, false, -1},  // directly under an any-order group
        {72, "LOOP2", false, -1},
        {73, "LOOP2", true, 73},
        {104, "HLO", false, 103},
        {106, "HLI", true, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ordinal);
        const auto loopId = set.GetParentLoopId(c.ordinal);
        EXPECT_EQ(loopId.has_value(), c.loopId.has_value());
        if (loopId && c.loopId) {
            EXPECT_EQ(*loopId, *c.loopId);
        }
        EXPECT_EQ(set.IsTrigger(set.GetTerm(c.ordinal)), c.trigger);
        EXPECT_EQ(set.GetSeqOrdinal(c.ordinal), c.seqOrdinal);
    }
    EXPECT_FALSE(set.GetParentLoopId(0).has_value());
    EXPECT_FALSE(set.GetParentLoopId(-5).has_value());
}

TEST(FSetLookup, SearchOrdinals) {
    auto b = LookupTemplate();
    const FSet& set = b.Set();
    const std::vector<int32_t> given{50, 60, 70};
    // The nested any-order group 74 adds nothing.
    EXPECT_EQ(set.GetSearchOrdinals(given), (std::vector<int32_t>{50, 61, 71, 73}));
    EXPECT_EQ(set.GetSearchOrdinals({}), std::vector<int32_t>{});
    const std::vector<int32_t> withElement{50, 80};
    EXPECT_EQ(FailureOf([&] { set.GetSearchOrdinals(withElement); }), "Invalid term in All with id = 80");
    const std::vector<int32_t> missing{50, 998};
    EXPECT_EQ(FailureOf([&] { set.GetSearchOrdinals(missing); }), "No term defined for id = 998");
}

TEST(FSetLookup, HLParent) {
    auto b = LookupTemplate();
    const FSet& set = b.Set();
    const std::pair<int32_t, int32_t> cases[] = {
        {101, -1},   // HL of a top-level loop
        {103, 101},  // loop nested in a loop triggered by HL
        {104, 101},  // any segment of the nested loop
        {106, 103},  // two levels down: the immediately enclosing HL loop
        {107, 103},
        {61, -1},    // loop at the top level
        {73, -1},    // loop inside an any-order group
        {71, -1},    // parent is not a loop
        {50, -1},    // no parent
        {80, -1},    // not a segment
        {112, -1},   // the outer loop opens with a loop, not a segment
    };
    for (const auto& [ordinal, parent] : cases) EXPECT_EQ(set.GetHLParent(set.GetTerm(ordinal)), parent) << ordinal;
}

TEST(SegmentHelperRepeat, MaxAndRepeatable) {
    struct Case {
        std::optional<std::string> r;
        int32_t max;
        bool repeatable;
    };
    const Case cases[] = {
        {">1", std::numeric_limits<int32_t>::max(), true},
        {"1", 1, false},
        {" 12 ", 12, true},
        {"\t+3\n", 3, true},
        {"0", 0, false},
        {"-4", -4, false},
        {"1.5", 5, true},
        {"a.b.12", 12, true},
        {"x.3", 3, true},
        {"2.", 1, false},
        {">2", 1, false},
        {"", 1, false},
        {std::nullopt, 1, false},
        {"2147483647", 2147483647, true},
        {"2147483648", 1, false},      // out of range
        {"-2147483648", -2147483647 - 1, false},
        {"1.99999999999", 1, false},   // dotted number out of range
        {"1 2", 1, false},
        {">1 ", 1, false},             // only the exact text is unbounded
    };
    for (const Case& c : cases) {
        Term term;
        term.R = c.r;
        SCOPED_TRACE(c.r.value_or("(absent)"));
        EXPECT_EQ(SegmentHelper::GetMax(term), c.max);
        EXPECT_EQ(SegmentHelper::IsRepeatable(term), c.repeatable);
    }
}
