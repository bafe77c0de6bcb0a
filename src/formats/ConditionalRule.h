#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Rov::Uridodu {

// One relational syntax rule of a segment or composite definition, read
// from its text: a letter, two characters per position, then optional
// values after "_" (P0203, F0301_A_B). Positions are 1-based element
// positions in the segment, or component positions in the composite.
//
// Letters P, R, E, C, L, N, F and S are evaluated (RuleContext); any other
// letter is read and never evaluated.
class ConditionalRule {
public:
    std::vector<int32_t> Positions;                  // in rule order
    std::optional<std::vector<std::string>> Values;  // absent when the text has no "_"
    char32_t Letter = 0;

    // Reads one rule text. Fails (std::runtime_error "Invalid validation
    // rule " + text) for a head shorter than three characters, an odd number
    // of position characters, a two-character group that is no whole
    // number (a blank or a sign may stand beside one digit), and for F or S
    // without values or with other than two positions.
    static ConditionalRule Parse(std::string_view text);

    // The letter and the positions, each at least two digits ("P0203"); the
    // values are left out.
    std::string ToError() const;

    // Whether the letter is one that is evaluated.
    bool IsEvaluated() const noexcept;
};

}  // namespace Rov::Uridodu
