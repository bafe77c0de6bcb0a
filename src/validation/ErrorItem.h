#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"

namespace Rov::Uridodu {

// One envelope header or trailer segment (ISA, IEA, GS, GE, ST, SE) kept
// split into its elements for the control checks and the acknowledgment.
//
// The segment reaches the validator as a view that may point into a reused
// buffer of the reader (repaired or transcoded text), while the record lives
// until the acknowledgment is written. So the record copies the segment once,
// into one string of its own, and keeps each element as an offset and length
// into it; copying or moving the record keeps those valid.
class ErrorItem {
public:
    // Splits the segment at the interchange's data element separator and
    // keeps the elements at positions 1 to n, n being the number of elements
    // of the template segment: a position the segment does not reach holds
    // an empty text, elements past n are dropped. The tag is not kept.
    ErrorItem(int32_t index, std::string_view segment, const Segment& definition, const Separators& separators);

    // The segment's 0-based position as the validator counts segments.
    int32_t Index() const noexcept { return _index; }
    // The number of element positions kept (n).
    int32_t Count() const noexcept { return static_cast<int32_t>(_elements.size()); }
    // The text of the element at a 1-based position; empty for a position
    // outside 1..Count().
    std::string_view Data(int32_t position) const noexcept {
        if (position < 1 || position > Count()) return {};
        const Piece& piece = _elements[static_cast<std::size_t>(position - 1)];
        return std::string_view(_text).substr(piece.Offset, piece.Length);
    }

private:
    struct Piece {
        uint32_t Offset;
        uint32_t Length;
    };
    int32_t _index;
    std::string _text;  // the segment from its first element to the end of element n
    std::vector<Piece> _elements;
};

}  // namespace Rov::Uridodu
