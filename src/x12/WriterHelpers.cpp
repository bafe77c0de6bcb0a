/*
 * Reads segment tags and element positions out of JSON member names. Number parsing reports bad
 * text as an empty result, which the position lookup turns into a Failure naming the member.
 */
#include "x12/WriterHelpers.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "formats/Failures.h"
#include "text/Unicode.h"

namespace Rov::Uridodu::WriterHelpers {

namespace {
// White space around a number, as integer texts of X12 allow it.
bool IsNumberSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

bool IsSegment(std::string_view name) noexcept {
    const std::string_view tag = GetSegmentTag(name);
    // Three characters take at most twelve bytes and at least three.
    if (tag.size() <= 3) return true;
    if (tag.size() > 12) return false;
    // Between 4 and 12 bytes the size does not settle it, so the characters are counted.
    return Unicode::Utf16Length(tag) <= 3;
}

std::optional<int32_t> ParseInt32(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsNumberSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    int64_t value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        // Stopping here keeps long digit strings from overflowing value. 2147483648 itself is let
        // through because "-2147483648" is in range; without the minus sign it is refused below.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    // Blank text or a lone sign has no digits.
    if (i == digits) return std::nullopt;
    while (i < n && IsNumberSpace(text[i])) ++i;
    if (i != n) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t GetElementPosition(std::string_view name, std::size_t cut) {
    // An underscore that is missing, first or last leaves nothing to parse and goes straight to
    // the failure.
    if (cut != std::string_view::npos && cut != 0 && cut + 1 < name.size())
        if (const auto position = ParseInt32(name.substr(cut + 1))) return *position;
    throw Failure("Invalid element " + std::string(name) + ": its name holds no position (a whole number after " +
                  "its first \"_\")");
}

}  // namespace Rov::Uridodu::WriterHelpers
