#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"

namespace Rov::Uridodu {

// One HL segment of a transaction set, as the hierarchy check needs it: its
// id (HL01), parent id (HL02) and child code (HL04), where it stands, and the
// HL the template names as its parent level. HL03 is not read.
//
// The three texts are copied (into a buffer of the context's own, or a
// string when they are longer than usual ids): the check runs at SE, long
// after the segment's own text may have been overwritten by the reader.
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

private:
    void Keep(std::span<const std::string_view> elements, const Segment& definition);
    std::string_view Text(int slot) const noexcept {
        const char* texts = _long.empty() ? _short : _long.data();
        return std::string_view(texts + _starts[slot], _starts[slot + 1] - _starts[slot]);
    }
    // Room for the three texts of the usual HL without a string of their own.
    static constexpr std::size_t kShort = 28;

    int32_t _position;
    int32_t _termOrdinal;
    int32_t _index;
    int32_t _parent;
    int32_t _ordinals[3] = {0, 0, 0};
    std::optional<int32_t> _idInt;
    uint32_t _starts[4] = {0, 0, 0, 0}; // where each text begins, and the end
    // HL01, HL02 and HL04 one after the other: in _short when they fit,
    // else in _long (then never empty).
    char _short[kShort] = {};
    std::string _long;
};

}  // namespace Rov::Uridodu
