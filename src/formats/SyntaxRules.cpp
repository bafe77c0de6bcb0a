/*
 * Parses rule texts into a shared record that also numbers the positions they name, and attaches
 * such records to segment and composite definitions.
 */
#include "formats/SyntaxRules.h"

#include <stdexcept>

#include "formats/FSet.h"
#include "formats/Failures.h"

namespace Rov::Uridodu {

std::shared_ptr<const SyntaxRules> SyntaxRules::Read(const std::vector<std::string>& texts) {
    auto rules = std::make_shared<SyntaxRules>();
    // Zero is a valid slot, so unnamed positions need -1 in place of the array's default.
    rules->_slotOf.fill(-1);
    rules->_rules.reserve(texts.size());
    for (const std::string& text : texts) {
        try {
            rules->_rules.push_back(ConditionalRule::Parse(text));
        } catch (const std::runtime_error& e) {
            rules->_failure = MessageOf(e);
            rules->_rules.clear();
            break;
        }
        for (const int32_t position : rules->_rules.back().Positions) {
            if (position < 1 || position > MaxPosition) continue;
            int8_t& slot = rules->_slotOf[static_cast<std::size_t>(position)];
            // Slots follow first mention: positions 3, 1, 3 give slot 0 to 3 and slot 1 to 1.
            if (slot < 0) slot = static_cast<int8_t>(rules->_slotCount++);
        }
    }
    return rules;
}

void SyntaxRules::Prepare(FSet& set) {
    auto prepare = [](auto& table) {
        if (!table) return;
        // A definition whose Syntax is already set keeps it.
        for (auto& [id, definition] : *table)
            if (definition.Rules && !definition.Rules->empty() && !definition.Syntax)
                definition.Syntax = Read(*definition.Rules);
    };
    prepare(set.Segments);
    prepare(set.Composites);
}

}  // namespace Rov::Uridodu
