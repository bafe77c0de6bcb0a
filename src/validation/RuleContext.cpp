/*
 * Evaluates the conditional rules of one segment over the element values recorded for it. Reset
 * binds the rules and empties the record, Add then stores values in slots that the rules assign to
 * positions, and Validate reads them back through Item and sends violations to the sink through
 * Report. Reset must come first for each segment, and Validate after the last Add, since a rule
 * naming a position without a record throws.
 */
#include "validation/RuleContext.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "formats/Failures.h"
#include "formats/Rule.h"

namespace Rov::Uridodu {

void RuleContext::Reset(const SyntaxRules& rules, int32_t segmentOrdinal, int32_t segmentCounter) {
    _rules = nullptr;  // a context whose rules did not read records and evaluates nothing
    if (rules.Failure()) throw Failure(*rules.Failure());
    _rules = &rules;
    _segmentOrdinal = segmentOrdinal;
    _segmentCounter = segmentCounter;
    const auto slots = static_cast<std::size_t>(rules.SlotCount());
    // The slot array only grows, so old entries stay in it between segments. The flags cleared
    // next are what hide them: an entry counts only once its flag is set.
    if (_slots.size() < slots) _slots.resize(slots);
    _recorded.assign(slots, 0);
}

bool RuleContext::Add(int32_t position, std::string_view value, int32_t ordinal, int32_t elementIndex,
                      int32_t componentIndex, int32_t repetitionIndex) {
    if (!_rules) return false;
    const int32_t slot = _rules->Slot(position);
    // A negative slot means the rules have no use for the position. For a position added twice the
    // first value stays: after "A", a second "B" returns false and changes nothing.
    if (slot < 0 || _recorded[static_cast<std::size_t>(slot)]) return false;
    _recorded[static_cast<std::size_t>(slot)] = 1;
    _slots[static_cast<std::size_t>(slot)] =
        ElementContext{position, elementIndex, componentIndex, repetitionIndex, ordinal, value};
    return true;
}

// Tells a position never added, which throws, from one added with an empty value, which is
// returned like any other. Needs bound rules, as Validate checks before its loop.
const ElementContext& RuleContext::Item(const ConditionalRule& rule, int32_t position) const {
    const int32_t slot = _rules->Slot(position);
    if (slot < 0 || !_recorded[static_cast<std::size_t>(slot)])
        throw KeyNotFoundError("Validation rule " + rule.ToError() + " names position " + std::to_string(position) +
                               ", which the definition does not have.");
    return _slots[static_cast<std::size_t>(slot)];
}

void RuleContext::Report(const ElementContext& item, int32_t code, RuleErrorSink& result, const FSet& format) const {
    result.AddError(_segmentOrdinal, _segmentCounter, item.Ordinal, item.ElementIndex, item.ComponentIndex,
                    item.RepetitionIndex, code, std::string(item.Value), format);
}

// Rules run in order and a throw stops the loop, but errors that earlier rules have reported stay
// in the sink.
void RuleContext::Validate(RuleErrorSink& result, const FSet& format) const {
    if (!_rules) throw ArgumentNullError("_elements");
    for (const ConditionalRule& rule : _rules->Rules()) {
        if (!rule.IsEvaluated()) continue;
        const std::vector<int32_t>& positions = rule.Positions;
        const char32_t letter = rule.Letter;
        const bool situational = letter == U'F' || letter == U'S';
        // Texts that read refuse F and S of this shape already; P, R, E, C
        // and L with one position read but cannot be evaluated.
        if (situational ? (!rule.Values || positions.size() != 2) : (letter != U'N' && positions.size() < 2))
            throw Failure("Invalid validation rule " + rule.ToError());
        // Every named position must have a value, before anything is recorded.
        for (const int32_t position : positions) Item(rule, position);

        auto item = [&](std::size_t i) -> const ElementContext& { return Item(rule, positions[i]); };
        // An empty value counts as absent, although its position must have been recorded.
        auto present = [&](std::size_t i) { return !item(i).Value.empty(); };
        std::size_t filled = 0;
        // The cases below decide from this count of non-empty values, together with whether the
        // first position is filled.
        for (std::size_t i = 0; i < positions.size(); ++i) filled += present(i);

        switch (letter) {
        case U'P':  // all or none
            // With values "x", "", "y" the count is 2, so the middle position alone is reported.
            // With none filled the rule is met.
            if (filled > 0)
                for (std::size_t i = 0; i < positions.size(); ++i)
                    if (!present(i)) Report(item(i), PairedMissing, result, format);
            break;
        case U'R':  // at least one
            // No single position is to blame, so each one named gets its own error.
            if (filled == 0)
                for (std::size_t i = 0; i < positions.size(); ++i) Report(item(i), RequiredMissing, result, format);
            break;
        case U'E':  // at most one
            // The first filled position is accepted and each later one reported: "", "x", "y", "z"
            // gives errors at the third and fourth positions.
            if (filled > 1) {
                bool first = true;
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    if (!present(i)) continue;
                    if (!first) Report(item(i), ExclusionViolated, result, format);
                    first = false;
                }
            }
            break;
        case U'C':  // the first asks for all the others
            // Unlike the paired rule this works one way: "", "x" passes, while "x", "", "y"
            // reports the second position.
            if (present(0))
                for (std::size_t i = 1; i < positions.size(); ++i)
                    if (!present(i)) Report(item(i), ConditionalMissing, result, format);
            break;
        case U'L':  // the first asks for at least one other
            // A count of 1 with the first position filled means that all the others are empty.
            // "x", "", "y" counts 2 and passes; "x", "", "" reports the second and third.
            if (present(0) && filled == 1)
                for (std::size_t i = 1; i < positions.size(); ++i) Report(item(i), ListConditionalMissing, result, format);
            break;
        case U'N':
            if (present(0)) Report(item(0), NeverSent, result, format);
            break;
        case U'F':
        case U'S': {
            const std::string_view second = item(1).Value;
            const auto& values = *rule.Values;
            // The second position is the condition and must equal a listed value exactly; the
            // error goes to the first. With "A" and "B" listed and "B" in second place, F reports
            // a filled first position and S an empty one. With "C" there neither reports.
            const bool named = std::find(values.begin(), values.end(), second) != values.end();
            if (letter == U'F' && named && present(0)) Report(item(0), SituationalExclusionViolated, result, format);
            if (letter == U'S' && named && !present(0)) Report(item(0), SituationalMissing, result, format);
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace Rov::Uridodu
