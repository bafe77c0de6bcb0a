#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/ConditionalRule.h"
#include "formats/FormatRecords.h"

namespace Rov::Uridodu {

class FSet;

// The relational syntax rules of one segment or composite definition, read
// once per template when it is merged (Prepare), so that validating an
// occurrence costs no text reading.
//
// Reading never fails: mode 1 does not validate, and a template with a
// malformed rule must still parse. The failure of the first malformed text
// is kept instead and raised when the validator would use the rules
// (RuleContext).
class SyntaxRules {
public:
    // Positions a rule can name: two characters hold at most 99.
    static constexpr int32_t MaxPosition = 99;

    // Reads the texts in the order given (the format set keeps each once).
    static std::shared_ptr<const SyntaxRules> Read(const std::vector<std::string>& texts);

    // Gives every segment and composite definition of the set that has rule
    // texts but no read rules its SyntaxRules.
    static void Prepare(FSet& set);

    const std::vector<ConditionalRule>& Rules() const noexcept { return _rules; }
    // "Invalid validation rule " + the first malformed text; none when every text reads.
    const std::optional<std::string>& Failure() const noexcept { return _failure; }

    // The slot of a position that some rule names, 0 to SlotCount() - 1; -1
    // for a position no rule names, and for every position below 1, which no
    // element or component has.
    int32_t Slot(int32_t position) const noexcept {
        return position >= 1 && position <= MaxPosition ? _slotOf[static_cast<std::size_t>(position)] : -1;
    }
    int32_t SlotCount() const noexcept { return _slotCount; }

private:
    std::vector<ConditionalRule> _rules;
    std::optional<std::string> _failure;
    std::array<int8_t, MaxPosition + 1> _slotOf{};
    int32_t _slotCount = 0;
};

}  // namespace Rov::Uridodu
