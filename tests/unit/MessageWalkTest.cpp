#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "InlineFormatSet.h"
#include "formats/SegmentHelper.h"
#include "validation/MessageWalk.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;
using Testing::FailureOf;
using Testing::InlineFormatSet;

namespace {

// A transaction-set template:
//   ST, A (mandatory), B (max 2), loop L (max 2: trigger T, then X),
//   any-order group G (max 1: P, Q), loop M (mandatory: trigger K), SE.
// Ordinals: ST 10, A 11, B 12, L 13 (T 14, X 15), G 16 (P 17, Q 18),
// M 19 (K 20), SE 21.
struct Template {
    std::string bRepeat = "2";
    std::string lRepeat = "2";
    std::string gRepeat = "1";
    bool kMandatory = true;

    InlineFormatSet Make() const {
        InlineFormatSet f;
        const char* tags[] = {"ST", "A", "B", "T", "X", "P", "Q", "K", "SE"};
        for (int i = 0; i < 9; ++i) f.Segment(100 + i, tags[i]);
        f.Group(200, "L", {14, 15}).Group(201, "G", {17, 18}).Group(202, "M", {20});
        f.Term(10, KindSegment, 100).Term(11, KindSegment, 101).Term(12, KindSegment, 102, 0, bRepeat);
        f.Term(13, KindLoop, 200, 0, lRepeat).Term(14, KindSegment, 103, 13).Term(15, KindSegment, 104, 13);
        f.Term(16, KindAllGroup, 201, 0, gRepeat).Term(17, KindSegment, 105, 16).Term(18, KindSegment, 106, 16);
        f.Term(19, KindLoop, 202).Term(20, KindSegment, 107, 19).Term(21, KindSegment, 108);
        f.Message("M_1", {10, 11, 12, 13, 16, 19, 21});
        for (int32_t mandatory : {10, 11, 21}) Mandatory(f, mandatory);
        if (kMandatory) Mandatory(f, 19);
        return f;
    }
    static void Mandatory(InlineFormatSet& f, int32_t ordinal) {
        Term t = f.Set().GetTerm(ordinal);
        t.U = u'M';
        f.Set().Terms->Set(ordinal, t);
    }
};

int32_t OrdinalOf(const std::string& tag) {
    static const std::vector<std::string> tags = {"ST", "A", "B", "T", "X", "P", "Q", "K", "SE"};
    static const int32_t ordinals[] = {10, 11, 12, 14, 15, 17, 18, 20, 21};
    const auto at = std::find(tags.begin(), tags.end(), tag);
    return at == tags.end() ? 999 : ordinals[at - tags.begin()];
}

struct Found {
    int index;
    int code;
    std::string tag;
    bool operator==(const Found&) const = default;
};
void PrintTo(const Found& f, std::ostream* os) { *os << "(" << f.index << ", " << f.code << ", " << f.tag << ")"; }

// The ST stands at input position 20, so the n-th segment (from 0) is
// reported at index 21 + n.
std::vector<Found> Walk(const InlineFormatSet& f, const std::vector<std::string>& segments, int32_t maxErrors = 100) {
    std::vector<int32_t> ordinals;
    for (const std::string& tag : segments) ordinals.push_back(OrdinalOf(tag));
    ValidationSet result;
    MessageWalk walk;
    auto& set = const_cast<InlineFormatSet&>(f).Set();
    walk.Run(ordinals, 20, set.GetMessage("M_1"), set, result, maxErrors);
    std::vector<Found> found;
    for (const ErrorSet& e : result.Errors()) found.push_back({e.Index, e.Code, e.Tag.value_or("")});
    return found;
}

}  // namespace

TEST(MessageWalk, FindsMissingAndRepeatedSegmentsAndLoops) {
    struct Case {
        const char* name;
        Template shape;
        std::vector<std::string> segments;
        std::vector<Found> errors;
    };
    const Template plain;
    Template optionalK;
    optionalK.kMandatory = false;
    Template groupOfTwo = plain;
    groupOfTwo.gRepeat = "2";
    Template noB = plain;
    noB.bRepeat = "0";
    Template negativeB = plain;
    negativeB.bRepeat = "-3";
    Template noLoop = plain;
    noLoop.lRepeat = "0";
    const Case cases[] = {
        {"complete", plain, {"ST", "A", "B", "T", "X", "P", "Q", "K", "SE"}, {}},
        {"only what is mandatory", plain, {"ST", "A", "K", "SE"}, {}},
        {"gap: mandatory segment missing between two present ones", plain, {"ST", "B", "K", "SE"}, {{22, 103, "A "}}},
        {"missing mandatory loop names its trigger", plain, {"ST", "A", "SE"}, {{23, 103, "K "}}},
        {"segment 105 on the third of max 2", plain, {"ST", "A", "B", "B", "B", "K", "SE"}, {{25, 105, "B "}}},
        {"segment twice within its max", plain, {"ST", "A", "B", "B", "K", "SE"}, {}},
        {"loop 104 on the third of max 2", plain,
         {"ST", "A", "T", "X", "T", "T", "X", "K", "SE"}, {{26, 104, "L "}}},
        {"loop repetitions are walked one by one", plain,
         {"ST", "A", "T", "X", "X", "T", "X", "K", "SE"}, {{25, 105, "X "}}},
        {"any-order group in reverse order is clean", plain, {"ST", "A", "Q", "P", "K", "SE"}, {}},
        {"any-order A B A with max 1", plain, {"ST", "A", "P", "Q", "P", "K", "SE"}, {{25, 104, "P "}}},
        {"any-order A B A with max 2", groupOfTwo, {"ST", "A", "P", "Q", "P", "K", "SE"}, {}},
        {"any-order member repeated right after itself stays", plain, {"ST", "A", "Q", "Q", "P", "K", "SE"},
         {{24, 105, "Q "}}},
        {"last of several optional parts", optionalK, {"ST", "A", "T", "SE"}, {}},
        {"max 0: every use is too many", noB, {"ST", "A", "B", "K", "SE"}, {{23, 105, "B "}}},
        {"negative max: every use is too many", negativeB, {"ST", "A", "B", "B", "K", "SE"}, {{23, 105, "B "}}},
        {"loop of max 0", noLoop, {"ST", "A", "T", "T", "K", "SE"}, {{24, 104, "L "}}},
        {"loop of max 0 used once by a lone trigger is not counted", noLoop, {"ST", "A", "T", "K", "SE"}, {}},
        {"loop of max 0 used once with more segments", noLoop, {"ST", "A", "T", "X", "K", "SE"}, {{23, 104, "L "}}},
    };
    for (const auto& c : cases) {
        const auto f = c.shape.Make();
        EXPECT_EQ(Walk(f, c.segments), c.errors) << c.name;
    }
}

TEST(MessageWalk, ASegmentNoTermLeadsToFailsTheWalk) {
    const auto f = Template().Make();
    // K before the group and the loop: the parser would never have put it
    // there; the walk leaves the later T unconsumed.
    EXPECT_EQ(FailureOf([&] { Walk(f, {"ST", "A", "K", "T", "SE"}); }), "Validation failed!");
    EXPECT_EQ(FailureOf([&] { Walk(f, {"ST", "A", "unknown", "K", "SE"}); }), "Validation failed!");
}

TEST(MessageWalk, StopsQuietlyAtTheErrorLimit) {
    const auto f = Template().Make();
    // Each repetition of the loop holds one X too many. The limit is
    // looked at before each frame: with a limit of one error the walk ends
    // after the first repetition it checks, and does not look for
    // unconsumed segments either.
    const std::vector<std::string> twice = {"ST", "A", "T", "X", "X", "T", "X", "X", "K", "SE"};
    EXPECT_EQ(Walk(f, twice).size(), 2u);
    EXPECT_EQ(Walk(f, twice, 1), (std::vector<Found>{{28, 105, "X "}}));
    EXPECT_EQ(Walk(f, {"ST", "A", "T", "T", "T", "X", "K", "unknown", "SE"}, 1).size(), 1u);
}

// A loop's scan finds later starts in a table by ordinal, and ordinals far
// past the table (or negative) by the list. Loop M's trigger K is put far
// away (and, in one template, below zero): the walk must answer as it does
// with K near.
TEST(MessageWalk, FarOrdinalsSharingLowBitsWithNearOnesWalkAlike) {
    const auto make = [](int32_t k) {
        InlineFormatSet f;
        const char* tags[] = {"ST", "T", "X", "K", "SE"};
        for (int i = 0; i < 5; ++i) f.Segment(100 + i, tags[i]);
        f.Group(200, "L", {14, 15}).Group(202, "M", {k});
        f.Term(10, KindSegment, 100).Term(13, KindLoop, 200, 0, "2").Term(14, KindSegment, 101, 13);
        f.Term(15, KindSegment, 102, 13).Term(19, KindLoop, 202).Term(k, KindSegment, 103, 19);
        f.Term(21, KindSegment, 104);
        f.Message("M_1", {10, 13, 19, 21});
        return f;
    };
    const std::vector<std::vector<std::string>> inputs = {
        {"ST", "T", "X", "T", "X", "K", "SE"},
        {"ST", "T", "T", "T", "K", "K", "SE"},
        {"ST", "T", "X", "X", "SE"},
        {"ST", "K", "SE"},
    };
    const auto walk = [](const InlineFormatSet& f, int32_t k, const std::vector<std::string>& tags) {
        std::vector<int32_t> ordinals;
        for (const std::string& tag : tags)
            ordinals.push_back(tag == "ST" ? 10 : tag == "T" ? 14 : tag == "X" ? 15 : tag == "K" ? k : 21);
        ValidationSet result;
        MessageWalk walk;
        auto& set = const_cast<InlineFormatSet&>(f).Set();
        walk.Run(ordinals, 20, set.GetMessage("M_1"), set, result, 100);
        std::vector<Found> found;
        for (const ErrorSet& e : result.Errors()) found.push_back({e.Index, e.Code, e.Tag.value_or("")});
        return found;
    };
    const auto nearSet = make(20);
    EXPECT_TRUE(walk(nearSet, 20, inputs[0]).empty());
    for (const int32_t far : {int32_t{(1 << 20) + 14}, int32_t{(1 << 24) + 14}, int32_t{-(1 << 20) + 14}}) {
        const auto farSet = make(far);
        for (const auto& input : inputs)
            EXPECT_EQ(walk(farSet, far, input), walk(nearSet, 20, input)) << "K at " << far << ", input of " << input.size();
    }
}

TEST(MessageWalk, ALoopHoldingItselfFailsCleanly) {
    // Loop L lists itself as its own trigger, and the parser placed a
    // segment at L's ordinal.
    InlineFormatSet f;
    f.Segment(100, "ST").Segment(101, "SE");
    f.Group(200, "L", {11});
    f.Term(10, KindSegment, 100).Term(11, KindLoop, 200).Term(12, KindSegment, 101);
    f.Message("M_1", {10, 11, 12});
    ValidationSet result;
    MessageWalk walk;
    const std::vector<int32_t> ordinals = {10, 11, 12};
    EXPECT_EQ(FailureOf([&] { walk.Run(ordinals, 0, f.Set().GetMessage("M_1"), f.Set(), result, 100); }),
              "The transaction-set template holds a loop within itself.");
}

TEST(MessageWalk, ALoopWithoutMembersFailsCleanly) {
    // A hostile format set: loop L lists no members, so it has no trigger.
    InlineFormatSet f;
    f.Segment(100, "ST").Segment(101, "A").Segment(102, "SE");
    f.Group(200, "L", {});
    f.Term(10, KindSegment, 100).Term(11, KindLoop, 200).Term(12, KindSegment, 101).Term(13, KindSegment, 102);
    f.Message("M_1", {10, 11, 12, 13});
    ValidationSet result;
    MessageWalk walk;
    const std::vector<int32_t> ordinals = {10, 12, 13};
    EXPECT_EQ(FailureOf([&] { walk.Run(ordinals, 0, f.Set().GetMessage("M_1"), f.Set(), result, 100); }),
              "Group is empty for id = 200");
}

TEST(SortAllSequence, WalksARepetitionInArrivalOrder) {
    struct Case {
        std::vector<int32_t> seen;
        std::vector<int32_t> order;
    };
    // Members 30, 31, 32 begin with 40, 41, 42.
    const std::vector<int32_t> starts = {40, 41, 42};
    const std::vector<int32_t> members = {30, 31, 32};
    const Case cases[] = {
        {{40, 41, 42}, {30, 31, 32}},
        {{40, 42}, {30, 31, 32}},  // template order with a gap: unchanged
        {{41}, {30, 31, 32}},
        {{42, 40}, {32, 30, 31}},
        {{41, 42, 40}, {31, 32, 30}},
        {{42, 41, 40}, {32, 31, 30}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> scratch;
        const auto order = SegmentHelper::SortAllSequence(starts, members, c.seen, scratch);
        EXPECT_EQ(std::vector<int32_t>(order.begin(), order.end()), c.order);
    }
}
