#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "InlineFormatSet.h"
#include "validation/SeqContext.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;
using Testing::FailureOf;
using Testing::InlineFormatSet;

namespace {

// Every error is recorded: no error limit applies.
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// Loop 2300 (trigger CLM) holds loop 2400, whose trigger LX carries its
// number in LX01 (element 554, ordinal 22); loop 1000 sits directly in the
// transaction set and its LX (ordinal 31) is numbered too.
InlineFormatSet Claims(const std::string& seqC = "0,0") {
    InlineFormatSet f;
    f.Segment(100, "CLM").Segment(101, "LX", 0, 0, {22, 23}).Segment(102, "LX", 0, 0, {32});
    f.SeqC(101, seqC).SeqC(102, "0,0");
    f.Element(300, "554").Element(301, "352");
    f.Group(200, "2300", {11, 20}).Group(201, "2400", {21}).Group(202, "1000", {31});
    f.Term(10, KindLoop, 200)
        .Term(11, KindSegment, 100, 10)
        .Term(20, KindLoop, 201, 10)
        .Term(21, KindSegment, 101, 20)
        .Term(22, KindElement, 300, 21)
        .Term(23, KindElement, 301, 21)
        .Term(30, KindLoop, 202)
        .Term(31, KindSegment, 102, 30)
        .Term(32, KindElement, 300, 31);
    return f;
}

struct Found {
    int index;
    int code;
    std::optional<std::string> data;
    bool operator==(const Found&) const = default;
};
void PrintTo(const Found& f, std::ostream* os) {
    *os << "(" << f.index << ", " << f.code << ", " << f.data.value_or("none") << ")";
}

}  // namespace

TEST(SeqContext, ExpectsOneTwoThreeAfterTheOffset) {
    struct Case {
        std::string seqC;
        std::vector<std::string> segments;  // at positions 10, 11, ...
        std::vector<Found> errors;
    };
    const Case cases[] = {
        {"0,0", {"LX*1", "LX*2", "LX*3"}, {}},
        {"0,0", {"LX*1", "LX*2", "LX*4"}, {{13, 106, "4"}}},
        {"0,10", {"LX*11", "LX*12"}, {}},
        {"0,10", {"LX*1"}, {{11, 106, "1"}}},
        // One wrong number does not shift what the later ones must carry.
        {"0,0", {"LX*1", "LX*A", "LX*3"}, {{12, 110, std::nullopt}}},
        {"0,0", {"LX*2", "LX*3"}, {{11, 106, "2"}, {12, 106, "3"}}},
        {"0,0", {"LX*+1", "LX* 2 ", "LX*03"}, {}},
        {"0,0", {"LX*", "LX*2"}, {{11, 110, std::nullopt}}},
        // A negative number is a number, just the wrong one.
        {"0,0", {"LX*-1"}, {{11, 106, "-1"}}},
        // The number after the largest offset does not wrap to the lowest.
        {"0,2147483647", {"LX*-2147483648"}, {{11, 106, "-2147483648"}}},
        // A segment that stops before the numbered element is not counted.
        {"1,0", {"LX*x", "LX*y*1", "LX*z*2"}, {}},
        {"0,0, anything", {"LX*1"}, {}},
    };
    for (const auto& c : cases) {
        auto f = Claims(c.seqC);
        SeqContext context(f.Set().GetSegment(101));
        for (std::size_t i = 0; i < c.segments.size(); ++i)
            context.Add(c.segments[i], U'*', 21, static_cast<int32_t>(10 + i));
        ValidationSet result;
        context.Validate(result, f.Set(), kNoLimit);
        std::vector<Found> found;
        for (const auto& e : result.Errors()) {
            found.push_back({e.Index, e.Code, e.Data});
            EXPECT_EQ(e.Tag, "LX");
            EXPECT_EQ(e.LoopId, "2400");
            EXPECT_EQ(e.CompositeIndex, 0);
            EXPECT_EQ(e.RepetitionIndex, 0);
            const bool secondElement = c.seqC[0] == '1';
            EXPECT_EQ(e.ElementIndex, secondElement ? 2 : 1);
            EXPECT_EQ(e.ETag, secondElement ? "352" : "554");
        }
        EXPECT_EQ(found, c.errors) << c.seqC;
    }
}

TEST(SeqContext, RefusesAMalformedSetting) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "SeqCount pos must be numeric."},
        {"", "SeqCount pos must be numeric."},
        {"0,b", "SeqCount pos must be numeric."},
        {"0,", "SeqCount pos must be numeric."},
        {"1", "SeqCount pos and offset must be a positive number."},
        {"-1,0", "SeqCount pos and offset must be a positive number."},
        {"0,-1", "SeqCount pos and offset must be a positive number."},
        {"2,0", "SeqCount pos 2 names no element of segment LX, which has 2 elements."},
        {"0,0", "(no failure)"},
    };
    for (const auto& [seqC, failure] : cases) {
        auto f = Claims(seqC);
        EXPECT_EQ(FailureOf([&] { SeqContext context(f.Set().GetSegment(101)); }), failure) << seqC;
    }
}

TEST(SeqContext, NumberingRestartsWithEachOccurrenceOfTheOuterLoop) {
    auto f = Claims();
    const FSet& set = f.Set();
    const Segment& lx = set.GetSegment(101);
    const Term& lxTerm = set.GetTerm(21);
    EXPECT_EQ(SeqContext::KeyOf(lxTerm, set), 11);  // the CLM that opens loop 2300
    EXPECT_EQ(SeqContext::KeyOf(set.GetTerm(31), set), -1);

    // What the validator does: collect, and check a key's numbers when its
    // trigger comes again or the transaction set ends.
    SeqContext::Map contexts;
    ValidationSet result;
    auto trigger = [&](int32_t ordinal) {
        if (auto found = contexts.find(ordinal); found != contexts.end()) {
            found->second.Validate(result, set, kNoLimit);
            contexts.erase(found);
        }
    };
    int32_t position = 0;
    const char* segments[] = {"CLM", "LX*1", "LX*2", "LX*4", "CLM", "LX*1", "LX*2"};
    for (const char* segment : segments) {
        if (std::string_view(segment) == "CLM") {
            trigger(11);
        } else {
            SeqContext::Collect(contexts, segment, lx, lxTerm, position, U'*', set);
        }
        ++position;
    }
    for (const auto& [key, context] : contexts) context.Validate(result, set, kNoLimit);
    ASSERT_EQ(result.ErrorsCount(), 1);
    EXPECT_EQ(result.Errors()[0].Index, 4);
    EXPECT_EQ(result.Errors()[0].Data, "4");

    // A numbered segment whose loop sits directly in the transaction set
    // has nothing to restart its numbers, and is not collected.
    SeqContext::Map flat;
    SeqContext::Collect(flat, "LX*7", set.GetSegment(102), set.GetTerm(31), 0, U'*', set);
    EXPECT_TRUE(flat.empty());
}
