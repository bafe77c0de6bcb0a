#include "validation/HlContext.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "formats/ElementCutter.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {
namespace {

// HL01 is nearly always a short run of digits: read that at once, and leave
// blanks, signs and anything long enough to overflow to the general read.
std::optional<int32_t> IdNumber(std::string_view text) noexcept {
    constexpr std::size_t kSafeDigits = 9;  // 999999999 fits 32 bits
    if (!text.empty() && text.size() <= kSafeDigits) {
        uint32_t value = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) - '0';
            if (digit > 9) break;
            value = value * 10 + digit;
        }
        if (i == text.size()) return static_cast<int32_t>(value);
    }
    return WholeNumber::ParseInt32(text);
}

// Copies an HL text: nearly always a few bytes, where a call to memcpy and
// its size dispatch cost more than the copy. Overlapping stores from both
// ends cover every length of a class without a loop.
void CopyShort(char* out, std::string_view text) noexcept {
    const char* in = text.data();
    const std::size_t n = text.size();
    if (n == 0) return;
    if (n < 4) {
        out[0] = in[0];
        out[n / 2] = in[n / 2];
        out[n - 1] = in[n - 1];
    } else if (n <= 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else {
        std::memcpy(out, in, n);
    }
}

}  // namespace

HlContext::HlContext(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
                     char32_t dataElementSeparator, int32_t index, int32_t parent)
    : _position(position), _termOrdinal(term.O), _index(index), _parent(parent) {
    // HL01 to HL04: the most that is read.
    std::string_view elements[4];
    std::size_t count = 0;
    ElementCutter cutter(segment, Utf8Char(dataElementSeparator));
    cutter.Skip();  // the tag
    while (count < 4 && cutter.Next(elements[count])) ++count;
    Keep(std::span<const std::string_view>(elements, count), definition);
}

HlContext::HlContext(std::span<const std::string_view> elements, const Segment& definition, const Term& term,
                     int32_t position, int32_t index, int32_t parent)
    : _position(position), _termOrdinal(term.O), _index(index), _parent(parent) {
    Keep(elements, definition);
}

void HlContext::Keep(std::span<const std::string_view> elements, const Segment& definition) {
    // Data element positions (0 = HL01) of the three texts kept.
    constexpr int32_t kPositions[3] = {0, 1, 3};
    const std::size_t templateCount = definition.S ? definition.S->size() : 0;
    std::string_view kept[3];
    std::size_t total = 0;
    if (elements.size() >= 4 && templateCount >= 4) {
        // The usual HL: all three there, without a test per text.
        for (int slot = 0; slot < 3; ++slot) {
            const auto k = static_cast<std::size_t>(kPositions[slot]);
            _ordinals[slot] = (*definition.S)[k];
            kept[slot] = elements[k];
            total += kept[slot].size();
        }
    } else {
        for (int slot = 0; slot < 3; ++slot) {
            const auto k = static_cast<std::size_t>(kPositions[slot]);
            if (k >= elements.size()) break;
            if (k >= templateCount) {
                throw std::runtime_error("The HL segment template has " + std::to_string(templateCount) +
                                         " elements, so HL0" + std::to_string(k + 1) + " cannot be checked.");
            }
            _ordinals[slot] = (*definition.S)[k];
            kept[slot] = elements[k];
            total += kept[slot].size();
        }
    }
    // One buffer for the three, written in one go: ids are short, so they
    // usually fit the context's own.
    char* const texts = total <= kShort ? _short : (_long.resize(total), _long.data());
    char* out = texts;
    for (int slot = 0; slot < 3; ++slot) {
        CopyShort(out, kept[slot]);
        out += kept[slot].size();
        _starts[slot + 1] = static_cast<uint32_t>(out - texts);
    }
    _idInt = IdNumber(kept[0]);
}

}  // namespace Rov::Uridodu
