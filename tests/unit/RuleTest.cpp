/*
 * Tests a balancing rule that compares a total with its operands under a numbered formula. A Rule
 * gets its operand keys from Init, takes in values one by one through Add, and evaluates what it
 * has gathered in Validate or when the total's segment occurs again. Failures land in a
 * ValidationSet, whose entries name the total's place in the document. Evaluate runs that sequence
 * for one row of the formula table, while the later tests make the calls themselves to control
 * order, repetition and missing values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "InlineFormatSet.h"
#include "formats/Rule.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;
using Testing::InlineFormatSet;

namespace {

// TDS (ordinal 70) carries the total in element 1 (term 71, "610"); IT1
// (ordinal 80) carries an operand in element 2 (term 82).
InlineFormatSet Totals() {
    InlineFormatSet f;
    f.Segment(102, "TDS").Segment(103, "IT1").Element(301, "610").Element(302, "380");
    // A term's third argument is the id of the segment or element defined above, and the fourth
    // its parent term: 71 stands for element 301 inside segment term 70.
    f.Term(70, KindSegment, 102).Term(71, KindElement, 301, 70);
    f.Term(80, KindSegment, 103).Term(82, KindElement, 302, 80);
    return f;
}

// Each inner list becomes one sub-rule: the segment's ordinal, then element positions. Init is
// left to the caller, so that tests can look at a rule before it and at lists that it refuses.
Rule MakeRule(int32_t id, std::vector<std::vector<int32_t>> subRules) {
    Rule rule;
    rule.Id = id;
    for (auto& elements : subRules) rule.SubRules.push_back(SubRule{std::move(elements)});
    return rule;
}

// A rule whose operands are elements 1..n of TDS, all given in one segment
// at index 5.
std::vector<ErrorSet> Evaluate(int32_t id, const std::vector<const char*>& operands) {
    auto f = Totals();
    std::vector<int32_t> elements = {70};
    for (std::size_t i = 0; i < operands.size(); ++i) elements.push_back(static_cast<int32_t>(i + 1));
    Rule rule = MakeRule(id, {elements});
    rule.Init();
    ValidationSet result;
    // Totals defines a term for element 1 only, so the other operands go in with term 0. The
    // expected errors name the total, which is the one operand that needs its term.
    for (std::size_t i = 0; i < operands.size(); ++i)
        rule.Add(70, 5, i == 0 ? 71 : 0, static_cast<int32_t>(i + 1), operands[i], result, f.Set());
    rule.Validate(result, f.Set());
    return result.Errors();
}

}  // namespace

// Amounts compare as numbers, so 100 equals 100.00, while the error data keeps the spelling
// 100.00. Worked row for formula 2: 100 less six tens, less 5 and 10, leaves 25, which must equal
// s1. Failing rows of formulas 2 and 3 expect s1 as the error data, the others s0.
TEST(Rule, FormulasAsATable) {
    struct Case {
        int32_t id;
        std::vector<const char*> operands;  // s0 (the total), s1, ...
        const char* error;                   // expected error data, or nullptr for none
    };
    const char* z = "0";
    const std::vector<Case> cases = {
        {1, {"100.00", "99.99"}, "100.00"},
        {1, {"100", "100.00"}, nullptr},
        {5, {"7", "7.0"}, nullptr},
        {6, {"7", "8"}, "7"},
        {10, {"-1.5", "-1.50"}, nullptr},
        {10, {"-1.5", "1.5"}, "-1.5"},
        // 2: s0 - (s2..s7) - (s8..s13) = s1
        {2, {"100", "25", "10", "10", "10", "10", "10", "10", "5", z, z, z, z, "10"}, nullptr},
        {2, {"100", "26", "10", "10", "10", "10", "10", "10", "5", z, z, z, z, "10"}, "26"},
        {2, {"100", "26", "10", "10", "10", "10", "10", "10"}, nullptr},  // 8 operands: not formula 2
        // 3: s0 - (s2..s7) = s1
        {3, {"100", "40", "10", "10", "10", "10", "10", "10"}, nullptr},
        {3, {"100", "30.5", "10", "10", "10", "10", "10", "10"}, "30.5"},
        {3, {"100", "30"}, nullptr},
        // 4: s1 < 0 -> s0 must be 0; else s1 - (s2..s7) = s0
        {4, {"0", "-5", "1", "1", "1", "1", "1", "1"}, nullptr},
        {4, {"2", "-5", z, z, z, z, z, z}, "2"},
        {4, {"0", "0", z, z, z, z, z, z}, nullptr},
        {4, {"3", "0", z, z, z, z, z, z}, "3"},
        {4, {"40", "100", "10", "10", "10", "10", "10", "10"}, nullptr},
        {4, {"41", "100", "10", "10", "10", "10", "10", "10"}, "41"},
        // 7 and 8: s2 > 0 -> s1 + s2 = s0
        {7, {"99", "1", "0"}, nullptr},
        {7, {"99", "1", "-3"}, nullptr},
        {7, {"15", "10", "5"}, nullptr},
        {8, {"14", "10", "5"}, "14"},
        // 9: s1 + s2 = s0
        {9, {"6", "5", "0"}, "6"},
        {9, {"5", "5", "0.00"}, nullptr},
        {9, {"5", "5"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("formula " + std::to_string(c.id) + " with " + std::to_string(c.operands.size()) + " operands");
        auto errors = Evaluate(c.id, c.operands);
        if (!c.error) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        // Stops the test on a wrong count, because reading errors[0] from an empty list would be
        // undefined.
        ASSERT_EQ(errors.size(), 1u);
        const ErrorSet& e = errors[0];
        EXPECT_EQ(e.Code, 51);
        EXPECT_EQ(e.Message, "Balancing items to the total failed");
        // The segment went in at index 5; errors report the index one higher.
        EXPECT_EQ(e.Index, 6);
        EXPECT_EQ(e.Tag, "TDS");
        EXPECT_EQ(e.ElementIndex, 1);
        EXPECT_EQ(e.ETag, "610");
        EXPECT_EQ(e.CompositeIndex, 1);
        EXPECT_EQ(e.RepetitionIndex, 0);
        EXPECT_EQ(e.Data, c.error);
    }
}

// Init flattens the sub-rules into segment and position pairs, so {70, 1, 4} gives 70/1 and 70/4.
// When it throws, no keys may remain, even if valid sub-rules came before the bad one.
TEST(Rule, InitKeepsOperandsInOrderAndRefusesMalformedRules) {
    Rule rule = MakeRule(3, {{70, 1, 4}, {80, 2}, {80, 3}});
    rule.Init();
    std::vector<Rule::Key> want = {{70, 1}, {70, 4}, {80, 2}, {80, 3}};
    EXPECT_EQ(rule.Keys(), want);

    struct Bad {
        std::vector<std::vector<int32_t>> subRules;
        const char* message;
    } bad[] = {
        {{}, "Rule with id = 1 has no sub-rules."},
        {{{70}}, "Rule with id = 1 has no total element."},
        {{{70, 1}, {}}, "Rule with id = 1 has a sub-rule without a segment."},
        {{{70, 1}, {80, 2}, {70, 1}}, "Rule with id = 1 names segment 70 position 1 twice."},
    };
    for (const auto& b : bad) {
        Rule r = MakeRule(1, b.subRules);
        try {
            r.Init();
            ADD_FAILURE() << "accepted: " << b.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
        EXPECT_TRUE(r.Keys().empty());
    }
}

// Operands add up over repeated segments: 4 and 5 make 9, which fails against 10. The error
// carries index 6, from the first total at 5, not from the segment at 9 that triggered the
// evaluation.
TEST(Rule, NewOccurrenceOfTheTotalClosesTheGroup) {
    auto f = Totals();
    Rule rule = MakeRule(1, {{70, 1}, {80, 2}});
    rule.Init();
    ValidationSet result;
    // First group: total 10 at index 5 against 9; second: 20 at index 9 against 20.
    rule.Add(70, 5, 71, 1, "10", result, f.Set());
    rule.Add(80, 6, 82, 2, "4", result, f.Set());
    rule.Add(80, 7, 82, 2, "5", result, f.Set());
    EXPECT_EQ(result.ErrorsCount(), 0);
    rule.Add(70, 9, 71, 1, "20", result, f.Set());  // evaluates the first group
    ASSERT_EQ(result.ErrorsCount(), 1);
    EXPECT_EQ(result.Errors()[0].Index, 6);
    EXPECT_EQ(result.Errors()[0].Data, "10");
    rule.Add(80, 10, 82, 2, "20.0", result, f.Set());
    rule.Add(80, 11, 82, 1, "999", result, f.Set());   // no operand for IT1 element 1
    rule.Add(80, 11, 82, 2, "n/a", result, f.Set());   // not a number: adds nothing
    rule.Validate(result, f.Set());
    EXPECT_EQ(result.ErrorsCount(), 1);

    // After Validate everything starts again from zero.
    rule.Validate(result, f.Set());
    // With nothing added since the last call, zero is compared with zero and no second error
    // appears.
    EXPECT_EQ(result.ErrorsCount(), 1);
}

// Operand 5 is weighed against a total of 0. The error does not borrow the operand's segment index
// 3, which would show as 4, and it has no element tag because no total was added to supply one.
TEST(Rule, TotalThatNeverOccursIsZeroAtPositionOne) {
    auto f = Totals();
    Rule rule = MakeRule(1, {{70, 1}, {80, 2}});
    rule.Init();
    ValidationSet result;
    rule.Add(80, 3, 82, 2, "5", result, f.Set());
    rule.Validate(result, f.Set());
    ASSERT_EQ(result.ErrorsCount(), 1);
    const ErrorSet& e = result.Errors()[0];
    EXPECT_EQ(e.Index, 1);
    EXPECT_EQ(e.ElementIndex, 1);
    EXPECT_FALSE(e.ETag.has_value());
    EXPECT_EQ(e.Data, "0");
}

// The position must come back unchanged even at the limits of int32_t, where adding or subtracting
// one would overflow. Each pass fails on purpose: total 1 against an operand that never came.
TEST(Rule, ReportsTheTotalAtThePositionTheDocumentGives) {
    auto f = Totals();
    for (const int32_t position : {1, 3, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(position);
        Rule rule = MakeRule(1, {{70, position}, {80, 2}});
        rule.Init();
        ValidationSet result;
        rule.Add(70, 4, 71, position, "1", result, f.Set());
        rule.Validate(result, f.Set());
        ASSERT_EQ(result.ErrorsCount(), 1);
        EXPECT_EQ(result.Errors()[0].ElementIndex, position);
        EXPECT_EQ(result.Errors()[0].Index, 5);
    }
}

// Neither Init nor Add looks at the formula number; the first evaluation does. The total seen at
// index 2 is still held after the throw, so segment 70 at index 3 counts as a repetition.
TEST(Rule, UnknownFormulaFailsAtEvaluation) {
    auto f = Totals();
    Rule rule = MakeRule(11, {{70, 1}, {80, 2}});
    rule.Init();
    ValidationSet result;
    rule.Add(70, 2, 71, 1, "1", result, f.Set());
    try {
        rule.Validate(result, f.Set());
        FAIL() << "formula 11 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Rule with id = 11 does not exist.");
    }
    EXPECT_TRUE(rule.IsRepetition(70, 3));  // nothing was reset
}

// Without Init the rule has no keys, so Add finds no operand to fill and records no occurrence of
// the total.
TEST(Rule, IgnoresElementsBeforeInit) {
    auto f = Totals();
    Rule rule = MakeRule(1, {{70, 1}, {80, 2}});
    ValidationSet result;
    rule.Add(70, 2, 71, 1, "1", result, f.Set());
    EXPECT_FALSE(rule.IsRepetition(70, 3));
}
