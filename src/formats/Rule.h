#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Decimal.h"

namespace Rov::Uridodu {

class FSet;

// Where a balancing rule records a failed balance: the validation result
// implements it, so the format layer needs nothing of the validator.
// Positions are 0-based segment and element positions plus template
// ordinals, as the validator counts them.
class RuleErrorSink {
public:
    virtual void AddError(int32_t segmentOrdinal, int32_t position, int32_t elementOrdinal, int32_t elementPosition,
                          int32_t componentPosition, int32_t repetition, int32_t code,
                          std::optional<std::string> data, const FSet& set) = 0;

protected:
    ~RuleErrorSink() = default;
};

// One operand list of a balancing rule: Elements[0] is a segment term
// ordinal, the rest are 1-based element positions within that segment.
// An absent list and an empty one are treated alike (a rule needs at least
// a segment and one position), so both read as empty.
class SubRule {
public:
    std::vector<int32_t> Elements;
};

// A balancing rule of a format set: the number of its formula and its
// operand lists, as the format-set document gives them, plus the running
// sums kept while transaction sets are validated.
//
// Each operand is the sum of one (segment ordinal, element position) over the
// transaction set; operand 0 is the total. The validator feeds every element
// of every body segment through Add and asks for Validate at each SE, which
// compares the operands by formula Id and records error 51 on a mismatch,
// then starts the sums again. A new occurrence of the total's segment before
// SE closes the previous group of values the same way.
class Rule {
public:
    using Key = std::pair<int32_t, int32_t>;  // (segment ordinal, element position)

    int32_t Id = 0;                 // formula number, 1 to 10
    std::vector<SubRule> SubRules;  // operand lists; the first names the total

    // Prepares the operand table from SubRules, once, when the rule's template
    // is merged. Fails (std::runtime_error) on a rule without sub-rules, a
    // first sub-rule without a total position, a sub-rule without a segment,
    // or a (segment, position) pair named twice; the rule is left unchanged.
    void Init();

    // Whether the total's segment comes again at a new segment index since it
    // was last seen.
    bool IsRepetition(int32_t segment, int32_t index) const noexcept {
        return segment == _totalSegment && _totalIndex > 0 && index != _totalIndex;
    }

    // Adds one element value (its whole text) to its operand, if the rule
    // has one for (segment, position). Text that is no number adds nothing.
    void Add(int32_t segment, int32_t index, int32_t element, int32_t position, std::string_view text,
             RuleErrorSink& result, const FSet& set);

    // Evaluates formula Id, recording error 51 in result on a mismatch, then
    // resets the running state. An Id outside 1 to 10 fails with
    // "Rule with id = <Id> does not exist." and resets nothing.
    void Validate(RuleErrorSink& result, const FSet& set);

    // The operand keys in the order Init made them: the total first.
    const std::vector<Key>& Keys() const noexcept { return _keys; }

private:
    // The formulas. Each needs exactly its number of operands and does
    // nothing with any other number.
    void Validate1(RuleErrorSink& result, const FSet& set);  // s0 = s1
    void Validate2(RuleErrorSink& result, const FSet& set);  // s0 - (s2..s7) - (s8..s13) = s1
    void Validate3(RuleErrorSink& result, const FSet& set);  // s0 - (s2..s7) = s1
    void Validate4(RuleErrorSink& result, const FSet& set);  // s1 < 0: s0 = 0; else s1 - (s2..s7) = s0
    void Validate5(RuleErrorSink& result, const FSet& set);  // as 1
    void Validate6(RuleErrorSink& result, const FSet& set);  // as 1
    void Validate7(RuleErrorSink& result, const FSet& set);  // s2 > 0: s1 + s2 = s0
    void Validate8(RuleErrorSink& result, const FSet& set);  // as 7
    void Validate9(RuleErrorSink& result, const FSet& set);  // s1 + s2 = s0
    void Validate10(RuleErrorSink& result, const FSet& set); // as 1

    // s[first] + ... + s[last].
    Decimal Sum(std::size_t first, std::size_t last) const;
    // Records error 51 at the total, with operand s[operand] as data.
    void Report(std::size_t operand, RuleErrorSink& result, const FSet& set) const;

    // A rule has a handful of operands (at most 14), so the keys and their
    // sums sit in two parallel vectors searched linearly: cheaper than
    // hashing for every element the validator feeds.
    std::vector<Key> _keys;
    std::vector<Decimal> _sums;
    int32_t _totalPosition = 0;  // element position of the total
    int32_t _totalSegment = 0;   // segment ordinal of the total
    int32_t _totalIndex = 0;     // segment counter where the total's segment was last seen; 0: not seen
    int32_t _totalElement = 0;   // element term ordinal of the total at that occurrence; 0: not seen
};

}  // namespace Rov::Uridodu
