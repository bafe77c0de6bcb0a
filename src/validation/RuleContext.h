#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/SyntaxRules.h"
#include "validation/ElementContext.h"

namespace Rov::Uridodu {

class FSet;
class RuleErrorSink;

// The relational syntax rules of one segment occurrence, or of one
// composite value (one repetition of it) inside a segment, while the
// validator walks its elements: Add takes the value of every position, in
// order; Validate then evaluates the rules in format-set order and records
// each violation (codes 44 to 50 and 23) at the element it concerns, with
// the element's text as data.
//
// A context can be reset for the next occurrence, so a validator that keeps
// one (one for segments, one for composites) allocates nothing per segment
// once its slots have grown to the largest rule set. The values are views
// into the segment text.
class RuleContext {
public:
    static constexpr int32_t PairedMissing = 44;
    static constexpr int32_t ConditionalMissing = 45;
    static constexpr int32_t ListConditionalMissing = 46;
    static constexpr int32_t ExclusionViolated = 47;
    static constexpr int32_t RequiredMissing = 48;
    static constexpr int32_t SituationalExclusionViolated = 49;
    static constexpr int32_t SituationalMissing = 50;
    static constexpr int32_t NeverSent = 23;

    RuleContext() = default;
    // As Reset.
    RuleContext(const SyntaxRules& rules, int32_t segmentOrdinal, int32_t segmentCounter) {
        Reset(rules, segmentOrdinal, segmentCounter);
    }

    // Starts a context for the rules of one definition, for the segment at
    // term ordinal segmentOrdinal and 0-based counter segmentCounter (a
    // composite's context takes those of its segment). Fails with the rules'
    // read failure ("Invalid validation rule " + text) when a text did not
    // read. The rules must outlive the context's use.
    void Reset(const SyntaxRules& rules, int32_t segmentOrdinal, int32_t segmentCounter);

    // Records the value of a position that some rule names, the first time
    // only; answers whether it recorded.
    bool Add(int32_t position, std::string_view value, int32_t ordinal, int32_t elementIndex, int32_t componentIndex,
             int32_t repetitionIndex);

    // Evaluates every rule in order, recording violations in result. Fails
    // with "Invalid validation rule " + the rule (ConditionalRule::ToError)
    // for P, R, E, C or L with fewer than two positions, and with a lookup
    // failure for a rule that names a position the definition lacks.
    void Validate(RuleErrorSink& result, const FSet& format) const;

private:
    // The recorded value of a rule's position; fails when there is none.
    const ElementContext& Item(const ConditionalRule& rule, int32_t position) const;
    void Report(const ElementContext& item, int32_t code, RuleErrorSink& result, const FSet& format) const;

    const SyntaxRules* _rules = nullptr;
    std::vector<ElementContext> _slots;  // by SyntaxRules::Slot
    std::vector<uint8_t> _recorded;
    int32_t _segmentOrdinal = 0;
    int32_t _segmentCounter = 0;
};

}  // namespace Rov::Uridodu
