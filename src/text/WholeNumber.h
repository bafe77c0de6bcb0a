#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers written as X12 text: control numbers, counts, HL ids,
// repeat counts in templates.
namespace Rov::Uridodu::WholeNumber {

// The decimal whole number the text holds, when it fits a signed 32-bit
// integer: optional white space before and after it (space and U+0009 to
// U+000D, the blanks a number may be padded with), an optional leading '+'
// or '-', then at least one digit 0-9. Anything else, an empty text or a
// value out of range gives nothing.
std::optional<int32_t> ParseInt32(std::string_view text) noexcept;

}  // namespace Rov::Uridodu::WholeNumber
