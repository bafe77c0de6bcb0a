#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {

// One HL segment of a transaction set, as the hierarchy check needs it: its
// id (HL01), parent id (HL02) and child code (HL04), where it stands, and the
// HL the template names as its parent level. HL03 is not read.
//
// The three texts are copied into one string: the check runs at SE, long
// after the segment's own text may have been overwritten by the reader.
// HlHierarchy keeps compact records of its own on the validating road and
// hands its HLs out as contexts; the static helpers below are what the two
// share.
class HlContext {
public:
    // index is the HL's place among the HLs of its transaction set; parent
    // the index of the HL of its template parent level, or -1. Fails when
    // the text holds HL01, HL02 or HL04 but the template segment has no
    // element at that position (a format-set fault).
    HlContext(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
              char32_t dataElementSeparator, int32_t index, int32_t parent);
    // The same from the segment's data elements, already cut (a validator
    // that has split the segment for its element checks hands them over).
    HlContext(std::span<const std::string_view> elements, const Segment& definition, const Term& term,
              int32_t position, int32_t index, int32_t parent);
    // The same from texts and ordinals already picked (see Pick).
    HlContext(const std::string_view (&texts)[3], const int32_t (&ordinals)[3], int32_t termOrdinal,
              int32_t position, int32_t index, int32_t parent);

    std::string_view Id() const noexcept { return Text(0); }        // HL01
    std::string_view ParentId() const noexcept { return Text(1); }  // HL02
    std::string_view ChildCode() const noexcept { return Text(2); } // HL04
    // HL01 as a whole number; none when it is empty or not one. Read once:
    // the sequence check asks it of every HL twice.
    std::optional<int32_t> GetIdInt() const noexcept { return _idInt; }

    int32_t Position() const noexcept { return _position; }
    int32_t TermOrdinal() const noexcept { return _termOrdinal; }
    int32_t Index() const noexcept { return _index; }
    // The HL of the template parent level (an index into the same list), or -1.
    int32_t TemplateParent() const noexcept { return _parent; }
    // The template ordinal of HL01, HL02 or HL04 (slot 0, 1, 2); 0 when the
    // segment stops before that element.
    int32_t ElementOrdinal(int slot) const noexcept { return _ordinals[slot]; }

    // HL01 to HL04 of the segment's text (fewer when it stops before);
    // answers how many.
    static std::size_t Cut(std::string_view segment, char32_t dataElementSeparator,
                           std::string_view (&elements)[4]);
    // The three texts of an HL and the template ordinals of their elements
    // (0 past the segment's end), from the segment's data elements. Fails
    // as the constructors do. Answers the texts' total length.
    // Inline, as the rest of these helpers: they run once per HL of a
    // shipment, and a call each would cost as much as their work.
    static std::size_t Pick(std::span<const std::string_view> elements, const Segment& definition,
                            std::string_view (&texts)[3], int32_t (&ordinals)[3]) {
        if (elements.size() >= 4 && definition.S && definition.S->size() >= 4) [[likely]] {
            // The usual HL: all three there, without a test per text.
            const auto& s = *definition.S;
            ordinals[0] = s[0];
            ordinals[1] = s[1];
            ordinals[2] = s[3];
            texts[0] = elements[0];
            texts[1] = elements[1];
            texts[2] = elements[3];
            return texts[0].size() + texts[1].size() + texts[2].size();
        }
        return PickShort(elements, definition, texts, ordinals);
    }
    // Writes the three texts one after the other at out; ends[slot] is
    // where each ends, counted from out.
    static void CopyTexts(char* out, const std::string_view (&texts)[3], uint32_t (&ends)[3]) noexcept {
        uint32_t at = 0;
        for (int slot = 0; slot < 3; ++slot) {
            CopyShort(out + at, texts[slot]);
            at += static_cast<uint32_t>(texts[slot].size());
            ends[slot] = at;
        }
    }
    // HL01 as a whole number, as WholeNumber::ParseInt32 reads it. HL01 is
    // nearly always a short run of digits: read that at once, and leave
    // blanks, signs and anything long enough to overflow to the general read.
    static std::optional<int32_t> IdNumber(std::string_view text) noexcept {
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

private:
    // Pick for a segment or template without all of HL01 to HL04.
    static std::size_t PickShort(std::span<const std::string_view> elements, const Segment& definition,
                                 std::string_view (&texts)[3], int32_t (&ordinals)[3]);
    // Copies an HL text: nearly always a few bytes, where a call to memcpy
    // and its size dispatch cost more than the copy. Overlapping stores from
    // both ends cover every length of a class without a loop.
    static void CopyShort(char* out, std::string_view text) noexcept {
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

    void Keep(std::span<const std::string_view> elements, const Segment& definition);
    void Store(const std::string_view (&texts)[3], std::size_t total);
    std::string_view Text(int slot) const noexcept {
        return std::string_view(_texts).substr(_starts[slot], _starts[slot + 1] - _starts[slot]);
    }

    int32_t _position;
    int32_t _termOrdinal;
    int32_t _index;
    int32_t _parent;
    int32_t _ordinals[3] = {0, 0, 0};
    std::optional<int32_t> _idInt;
    uint32_t _starts[4] = {0, 0, 0, 0}; // where each text begins, and the end
    std::string _texts;                 // HL01, HL02 and HL04 one after the other
};

}  // namespace Rov::Uridodu
