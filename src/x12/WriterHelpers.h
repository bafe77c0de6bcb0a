#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "text/Words.h"

// How the JSON-to-X12 writer reads segments and positions out of member
// names: a member whose name (up to its first "_") has at most three
// characters is a segment named by that tag; inside a segment, the integer
// after the first "_" of a name is the element or component position.
namespace Rov::Uridodu::WriterHelpers {

// Offset of the first "_" in name, or npos. Names are short (a call of
// memchr costs more in set-up than in scanning), so eight bytes a step.
inline std::size_t FindUnderscore(std::string_view name) noexcept {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        const uint64_t v = Words::Load64(name.data() + i) ^ (ones * '_');
        const uint64_t zero = (v - ones) & ~v & highs;
        if (zero != 0) return i + (static_cast<std::size_t>(__builtin_ctzll(zero)) >> 3);
    }
    for (; i < name.size(); ++i)
        if (name[i] == '_') return i;
    return std::string_view::npos;
}

// The part of name before its first "_"; the whole name when it has none or
// starts with one.
inline std::string_view GetSegmentTag(std::string_view name) noexcept {
    const std::size_t cut = FindUnderscore(name);
    return cut == std::string_view::npos || cut == 0 ? name : name.substr(0, cut);
}

// Whether name stands for a segment: its tag has at most three characters
// (UTF-16 units).
bool IsSegment(std::string_view name) noexcept;

// A decimal whole number in the signed 32-bit range, with optional white
// space around it and an optional leading sign; nothing for any other text.
std::optional<int32_t> ParseInt32(std::string_view text) noexcept;

// The integer after the first "_" of name, from a name and the offset of its
// first "_" (npos when none). Fails as GetElementPosition says.
int32_t GetElementPosition(std::string_view name, std::size_t cut);

// The integer after the first "_" of name. A name without "_", with "_"
// first or last, or whose rest is not an integer fails with
// "Invalid element " + name + ": its name holds no position ...": the
// reason follows the caller's text, which may look like one.
inline int32_t GetElementPosition(std::string_view name) {
    const std::size_t cut = FindUnderscore(name);
    // The names the parse road writes end in "_" and one or two digits.
    if (cut != std::string_view::npos && cut != 0) {
        const std::size_t rest = name.size() - cut - 1;
        const auto d1 = static_cast<unsigned>(rest > 0 ? name[cut + 1] - '0' : 10);
        if (rest == 1 && d1 < 10) return static_cast<int32_t>(d1);
        const auto d2 = static_cast<unsigned>(rest == 2 ? name[cut + 2] - '0' : 10);
        if (rest == 2 && d1 < 10 && d2 < 10) return static_cast<int32_t>(d1 * 10 + d2);
    }
    return GetElementPosition(name, cut);
}

}  // namespace Rov::Uridodu::WriterHelpers
