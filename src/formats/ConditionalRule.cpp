/*
 * Reads a relational rule text into letter, positions and values, and writes letter and positions
 * back for messages. Parse checks the form of the text and throws on a bad one; a letter it does
 * not know passes, and IsEvaluated tells such rules apart later.
 */
#include "formats/ConditionalRule.h"

#include <stdexcept>

#include "formats/Failures.h"
#include "text/Unicode.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {

namespace {

[[noreturn]] void Invalid(std::string_view text) {
    std::string message = "Invalid validation rule ";
    message.append(text);
    throw Failure(message);
}

bool IsSituational(char32_t letter) { return letter == U'F' || letter == U'S'; }

}  // namespace

ConditionalRule ConditionalRule::Parse(std::string_view text) {
    const std::size_t cut = text.find('_');
    const std::string_view head = text.substr(0, cut);
    ConditionalRule rule;
    // The letter is one character, which need not be one byte; every
    // position character must be ASCII to read as a number, so the rest
    // is counted in bytes.
    std::size_t letterBytes = 0;
    // An empty head leaves letterBytes at 0 and so fails the size check below. For "P0203" one
    // byte is taken and "0203" remains, read as 2 and 3.
    if (!head.empty()) letterBytes = Unicode::DecodeUtf8(head.data(), head.data() + head.size(), rule.Letter);
    const std::string_view groups = head.substr(letterBytes);
    if (groups.size() < 2 || groups.size() % 2 != 0) Invalid(text);
    rule.Positions.reserve(groups.size() / 2);
    for (std::size_t i = 0; i < groups.size(); i += 2) {
        const auto position = WholeNumber::ParseInt32(groups.substr(i, 2));
        if (!position) Invalid(text);
        rule.Positions.push_back(*position);
    }
    // An underscore makes Values present even with nothing after it: "P0203_" holds one empty
    // value, "F0301_A_B" holds "A" and "B".
    if (cut != std::string_view::npos) {
        rule.Values.emplace();
        std::string_view rest = text.substr(cut + 1);
        for (;;) {
            const std::size_t next = rest.find('_');
            rule.Values->emplace_back(rest.substr(0, next));
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
    }
    // Checked last because it needs both the positions and the values.
    if (IsSituational(rule.Letter) && (!rule.Values || rule.Positions.size() != 2)) Invalid(text);
    return rule;
}

std::string ConditionalRule::ToError() const {
    std::string text = Unicode::ToUtf8(Letter);
    for (const int32_t position : Positions) {
        const std::string digits = std::to_string(position);
        // Pads 2 to "02", while 12 stays as it is, so a position read from " 2" is also written
        // "02".
        if (digits.size() < 2) text.push_back('0');
        text += digits;
    }
    return text;
}

bool ConditionalRule::IsEvaluated() const noexcept {
    switch (Letter) {
    case U'P': case U'R': case U'E': case U'C': case U'L': case U'N': case U'F': case U'S':
        return true;
    default:
        return false;
    }
}

}  // namespace Rov::Uridodu
