#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// How the JSON-to-X12 writer reads segments and positions out of member
// names: a member whose name (up to its first "_") has at most three
// characters is a segment named by that tag; inside a segment, the integer
// after the first "_" of a name is the element or component position.
namespace Rov::Uridodu::WriterHelpers {

// The part of name before its first "_"; the whole name when it has none or
// starts with one.
inline std::string_view GetSegmentTag(std::string_view name) noexcept {
    const std::size_t cut = name.find('_');
    return cut == std::string_view::npos || cut == 0 ? name : name.substr(0, cut);
}

// Whether name stands for a segment: its tag has at most three characters
// (UTF-16 units).
bool IsSegment(std::string_view name) noexcept;

// A decimal whole number in the signed 32-bit range, with optional white
// space around it and an optional leading sign; nothing for any other text.
std::optional<int32_t> ParseInt32(std::string_view text) noexcept;

// The integer after the first "_" of name. A name without "_", with "_"
// first or last, or whose rest is not an integer fails with
// "Invalid element " + name.
int32_t GetElementPosition(std::string_view name);

}  // namespace Rov::Uridodu::WriterHelpers
