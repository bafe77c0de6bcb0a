#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "InlineFormatSet.h"
#include "formats/ConditionalRule.h"
#include "formats/FSetContext.h"
#include "formats/SyntaxRules.h"
#include "validation/RuleContext.h"
#include "validation/ValidationSet.h"
#include "x12/ParseSet.h"

using namespace Rov::Uridodu;
using Testing::FailureOf;
using Testing::InlineFormatSet;

namespace {

// Segment SEG (term 60) with three simple elements (terms 61-63) and a
// composite C001 (term 64) of two components (terms 65, 66) as element 4.
InlineFormatSet Definitions(std::vector<std::string> segmentRules, std::vector<std::string> compositeRules = {}) {
    InlineFormatSet f;
    f.Segment(100, "SEG", 0, 0, {61, 62, 63, 64});
    f.Element(301, "301").Element(302, "302").Element(303, "303").Element(304, "304").Element(305, "305");
    f.Composite(400, "C001", {65, 66});
    f.Term(60, KindSegment, 100)
        .Term(61, KindElement, 301, 60)
        .Term(62, KindElement, 302, 60)
        .Term(63, KindElement, 303, 60)
        .Term(64, KindComposite, 400, 60)
        .Term(65, KindElement, 304, 64)
        .Term(66, KindElement, 305, 64);
    if (!segmentRules.empty()) f.SegmentRules(100, std::move(segmentRules));
    if (!compositeRules.empty()) f.CompositeRules(400, std::move(compositeRules));
    SyntaxRules::Prepare(f.Set());
    return f;
}

std::vector<std::string_view> Split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t cut = text.find(at);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

struct Found {
    int32_t Code;
    int32_t Element;    // 1-based
    int32_t Component;  // 1-based
    int32_t Repetition;
    std::string Data;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{" << f.Code << " at " << f.Element << "." << f.Component << " r" << f.Repetition << " '"
               << f.Data << "'}";
}

// Keeps the errors in the order they are recorded (a ValidationSet hands
// them out sorted by position).
class Recorder : public RuleErrorSink {
public:
    void AddError(int32_t segmentOrdinal, int32_t position, int32_t elementOrdinal, int32_t elementPosition,
                  int32_t componentPosition, int32_t repetition, int32_t code, std::optional<std::string> data,
                  const FSet& set) override {
        EXPECT_EQ(segmentOrdinal, 60);
        EXPECT_EQ(position, 4);
        // The element's own term: a component's ordinal inside the composite, else the segment's child.
        // (The walk below gives composite pieces repetition numbers from 1.)
        const int32_t expectedOrdinal = elementPosition == 3 && repetition > 0
                                            ? 65 + componentPosition
                                            : (*set.GetSegment(100).S)[static_cast<std::size_t>(elementPosition)];
        EXPECT_EQ(elementOrdinal, expectedOrdinal);
        Errors.push_back({code, elementPosition + 1, componentPosition + 1, repetition, data.value_or("(null)")});
    }
    std::vector<Found> Errors;
};

// Walks a segment's elements as the validator does (segment counter 4) and
// evaluates its rules; a composite value is cut at '^' into repetitions,
// each with a context of its own, evaluated before the segment's.
std::vector<Found> Evaluate(InlineFormatSet& f, std::string_view segment) {
    const FSet& set = f.Set();
    const Segment& definition = set.GetSegment(100);
    const Composite& composite = set.GetComposite(400);
    Recorder result;
    RuleContext segmentContext;
    RuleContext compositeContext;
    if (definition.Syntax) segmentContext.Reset(*definition.Syntax, 60, 4);
    const auto parts = Split(segment, '*');
    for (std::size_t k = 0; k < definition.S->size(); ++k) {
        const int32_t ordinal = (*definition.S)[k];
        const std::string_view value = k + 1 < parts.size() ? parts[k + 1] : std::string_view();
        if (definition.Syntax) segmentContext.Add(static_cast<int32_t>(k + 1), value, ordinal, static_cast<int32_t>(k), 0, 0);
        if (set.GetTerm(ordinal).T != KindComposite || value.empty() || !composite.Syntax) continue;
        int32_t repetition = 0;
        for (const std::string_view piece : Split(value, '^')) {
            compositeContext.Reset(*composite.Syntax, 60, 4);
            const auto components = Split(piece, ':');
            for (std::size_t c = 0; c < composite.S->size(); ++c)
                compositeContext.Add(static_cast<int32_t>(c + 1), c < components.size() ? components[c] : "",
                                     (*composite.S)[c], static_cast<int32_t>(k), static_cast<int32_t>(c), repetition + 1);
            ++repetition;
            compositeContext.Validate(result, set);
        }
    }
    if (definition.Syntax) segmentContext.Validate(result, set);
    return result.Errors;
}

}  // namespace

// Each rule letter with the data that breaks it and the data that does not.
TEST(SyntaxRules, EachLetter) {
    struct Case {
        const char* Rule;
        const char* Segment;
        std::vector<Found> Expected;
    };
    const Case cases[] = {
        {"P0102", "SEG", {}},
        {"P0102", "SEG**B", {{44, 1, 1, 0, ""}}},
        {"P0102", "SEG*A*B", {}},
        {"P0203", "SEG*X**7", {{44, 2, 1, 0, ""}}},
        {"R0102", "SEG", {{48, 1, 1, 0, ""}, {48, 2, 1, 0, ""}}},
        {"R0102", "SEG**B", {}},
        {"E010203", "SEG*A*B*C", {{47, 2, 1, 0, "B"}, {47, 3, 1, 0, "C"}}},
        {"E010203", "SEG**B*C", {{47, 3, 1, 0, "C"}}},
        {"E010203", "SEG**B", {}},
        {"C0102", "SEG**B", {}},
        {"C0102", "SEG", {}},
        {"C010203", "SEG*A", {{45, 2, 1, 0, ""}, {45, 3, 1, 0, ""}}},
        {"C010203", "SEG*A**C", {{45, 2, 1, 0, ""}}},
        {"L010203", "SEG*A", {{46, 2, 1, 0, ""}, {46, 3, 1, 0, ""}}},
        {"L010203", "SEG*A**C", {}},
        {"L010203", "SEG**B", {}},
        {"N01", "SEG*A*B", {{23, 1, 1, 0, "A"}}},
        {"N01", "SEG**B", {}},
        {"N0102", "SEG*A", {{23, 1, 1, 0, "A"}}},
        {"S0102_01", "SEG**01", {{50, 1, 1, 0, ""}}},
        {"S0102_01", "SEG**1", {}},
        {"S0102_01", "SEG*X*01", {}},
        {"S0102_01_02", "SEG**02", {{50, 1, 1, 0, ""}}},
        {"F0301_A_B", "SEG*X**7", {}},
        {"F0301_A_B", "SEG*A**7", {{49, 3, 1, 0, "7"}}},
        {"F0301_A_B", "SEG*a**7", {}},  // values compare exactly
        {"F0301_A_B", "SEG*A", {}},
        {"Q0102", "SEG**B", {}},  // a letter that is read but never evaluated
        {"p0102", "SEG**B", {}},
    };
    for (const Case& c : cases) {
        auto f = Definitions({c.Rule});
        EXPECT_EQ(Evaluate(f, c.Segment), c.Expected) << c.Rule << " on " << c.Segment;
    }
}

// Errors come in rule order, then in the order of each rule's positions; two
// rules naming one position see the same value.
TEST(SyntaxRules, RuleOrderAndSharedPositions) {
    auto f = Definitions({"R0302", "P0203", "C0301"});
    EXPECT_EQ(Evaluate(f, "SEG*A"),
              (std::vector<Found>{{48, 3, 1, 0, ""}, {48, 2, 1, 0, ""}}));
    EXPECT_EQ(Evaluate(f, "SEG***C"),
              (std::vector<Found>{{44, 2, 1, 0, ""}, {45, 1, 1, 0, ""}}));
}

// A composite's rules run per repetition, with its number, before the
// segment's own rules; an empty composite gets no context.
TEST(SyntaxRules, CompositeRepetitions) {
    auto f = Definitions({"R0104"}, {"P0102"});
    EXPECT_EQ(Evaluate(f, "SEG****X:Y^Z^^:W"),
              (std::vector<Found>{{44, 4, 2, 2, ""}, {44, 4, 1, 4, ""}}));
    EXPECT_EQ(Evaluate(f, "SEG*A"), (std::vector<Found>{}));
    EXPECT_EQ(Evaluate(f, "SEG"), (std::vector<Found>{{48, 1, 1, 0, ""}, {48, 4, 1, 0, ""}}));
}

// Rule texts that break the grammar are refused, with the text.
TEST(SyntaxRules, MalformedTexts) {
    const char* refused[] = {"P0", "P012", "P", "", "_01", "P0A", "P01 A", "S0102", "F0102", "S010203_A", "F01_A",
                             "P+ 01", "P0\xC3\xA9"};
    for (const char* text : refused)
        EXPECT_EQ(FailureOf([&] { ConditionalRule::Parse(text); }), std::string("Invalid validation rule ") + text)
            << text;

    struct Read {
        const char* Text;
        std::vector<int32_t> Positions;
    };
    const Read read[] = {
        {"P0102", {1, 2}}, {"P 1 2", {1, 2}}, {"P1 2 ", {1, 2}}, {"P+1+2", {1, 2}}, {"P-100", {-1, 0}},
        {"Q0102", {1, 2}}, {"\xC3\x89" "01", {1}},  // a letter of two bytes is still one character
    };
    for (const Read& r : read) EXPECT_EQ(ConditionalRule::Parse(r.Text).Positions, r.Positions) << r.Text;

    const auto rule = ConditionalRule::Parse("F0301_A__B");
    ASSERT_TRUE(rule.Values);
    EXPECT_EQ(*rule.Values, (std::vector<std::string>{"A", "", "B"}));
    EXPECT_FALSE(ConditionalRule::Parse("P0102").Values);
    EXPECT_EQ(ConditionalRule::Parse("P 1 2").ToError(), "P0102");
    EXPECT_EQ(ConditionalRule::Parse("P-100").ToError(), "P-100");
}

// A malformed text never stops the merge of its template (mode 1 does not
// validate); the failure comes when a context would be made for it.
TEST(SyntaxRules, MalformedTextFailsOnlyWhenUsed) {
    const std::string document = R"({"Segments":{"100":{"Tag":"SEG","Rules":["P0102","P012","C0102"],"S":[61,62]}},)"
                                 R"("Composites":{"400":{"Tag":"C001","Rules":["L010203"],"S":[65,66,67]}},)"
                                 R"("Messages":{"X":{"S":[60]}},"OrdinalIndex":70})";
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    auto incoming = FSetContext::Default().Read(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(document.data()), document.size()));
    ASSERT_EQ(FailureOf([&] { payload.MergeFormat(std::move(incoming), "X_1"); }), "(no failure)");

    const FSet& set = *payload.Format();
    const Segment& segment = set.GetSegment(100);
    ASSERT_TRUE(segment.Syntax);
    EXPECT_EQ(FailureOf([&] { RuleContext(*segment.Syntax, 60, 0); }), "Invalid validation rule P012");

    const Composite& composite = set.GetComposite(400);
    ASSERT_TRUE(composite.Syntax);
    ASSERT_EQ(composite.Syntax->Rules().size(), 1u);
    EXPECT_EQ(composite.Syntax->Rules()[0].ToError(), "L010203");
}

// Rules that cannot be evaluated: too few positions, or a position the
// definition lacks (never recorded, never silently added).
TEST(SyntaxRules, EvaluationFailures) {
    struct Case {
        const char* Rule;
        const char* Failure;
    };
    const Case cases[] = {
        {"P01", "Invalid validation rule P01"},
        {"E03", "Invalid validation rule E03"},
        {"P0105", "Validation rule P0105 names position 5, which the definition does not have."},
        {"N00", "Validation rule N00 names position 0, which the definition does not have."},
        {"R01-1", "Validation rule R01-1 names position -1, which the definition does not have."},
        {"C0199", "Validation rule C0199 names position 99, which the definition does not have."},
    };
    for (const Case& c : cases) {
        auto f = Definitions({c.Rule});
        EXPECT_EQ(FailureOf([&] { Evaluate(f, "SEG*A*B*C"); }), c.Failure) << c.Rule;
    }
    // A letter that is never evaluated looks nothing up.
    auto f = Definitions({"Q0105"});
    EXPECT_EQ(Evaluate(f, "SEG*A"), (std::vector<Found>{}));
}

// Only named positions are recorded, and each only once; the result stores
// 1-based positions, the tags, and the text as data.
TEST(SyntaxRules, RecordsNamedPositionsOnce) {
    auto f = Definitions({"P0103"});
    RuleContext context(*f.Set().GetSegment(100).Syntax, 60, 0);
    EXPECT_TRUE(context.Add(1, "A", 61, 0, 0, 0));
    EXPECT_FALSE(context.Add(1, "B", 61, 0, 0, 0));
    EXPECT_FALSE(context.Add(2, "B", 62, 1, 0, 0));
    EXPECT_TRUE(context.Add(3, "", 63, 2, 0, 0));
    ValidationSet result;
    context.Validate(result, f.Set());
    ASSERT_EQ(result.ErrorsCount(), 1);
    const ErrorSet& error = result.Errors()[0];
    EXPECT_EQ(error.Code, 44);
    EXPECT_EQ(error.Index, 1);
    EXPECT_EQ(error.Tag, "SEG");
    EXPECT_EQ(error.ElementIndex, 3);
    EXPECT_EQ(error.ETag, "303");
    EXPECT_EQ(error.CompositeIndex, 1);
    EXPECT_EQ(error.RepetitionIndex, 0);
    EXPECT_EQ(error.Data, "");
    EXPECT_EQ(error.Message, "Paired data element missing");
}
