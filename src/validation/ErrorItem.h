#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/ElementCutter.h"
#include "formats/FormatRecords.h"
#include "formats/Separators.h"

namespace Rov::Uridodu {

// One envelope header or trailer segment (ISA, IEA, GS, GE, ST, SE) kept
// split into its elements for the control checks and the acknowledgment.
//
// The segment reaches the validator as a view that may point into a reused
// buffer of the reader (repaired or transcoded text), while the record lives
// until the acknowledgment is written. So the record copies the segment once,
// into one string of its own, and cuts an element out of it when asked: a
// transaction set makes two records, and a list of element offsets cost an
// allocation for each, while the few reads of a record cut a short text.
// Where the first few elements end is kept in the record itself, found by
// the one cut the constructor makes: the control checks read ST, SE, GE and
// IEA elements there without cutting again.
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
    int32_t Count() const noexcept { return _count; }
    // Whether the segment held elements past position n (dropped here).
    bool HasExtraElements() const noexcept { return _extraElements; }
    // Whether the segment holds more than `count` elements after its tag.
    static bool HasElementsPast(std::string_view segment, std::size_t count, const Utf8Char& separator);
    // The text of the element at a 1-based position; empty for a position
    // outside 1..Count().
    std::string_view Data(int32_t position) const noexcept {
        if (position < 1 || position > _count) return {};
        // _kept never passes kKeptEnds; saying so lets a compiler that
        // inlines a constant position past the kept ends drop this branch
        // rather than warn about it.
        if (position <= _kept && position <= kKeptEnds) {
            const auto at = static_cast<std::size_t>(position - 1);
            const std::size_t begin = at == 0 ? 0 : _ends[at - 1] + _separator.Size;
            return std::string_view(_text).substr(begin, _ends[at] - begin);
        }
        // The text holds the elements 1 to n the segment reaches and nothing
        // after them, so its pieces are those elements.
        ElementCutter cutter(_text, _separator);
        std::string_view piece;
        for (int32_t at = 0; at < position; ++at)
            if (!cutter.Next(piece)) return {};
        return piece;
    }

private:
    // Element ends kept for positions 1 to _kept (at most kKeptEnds).
    static constexpr int32_t kKeptEnds = 4;

    int32_t _index;
    int32_t _count = 0;
    int32_t _kept = 0;
    bool _extraElements = false;
    std::array<uint32_t, kKeptEnds> _ends{};  // offsets into _text
    Utf8Char _separator;
    std::string _text;  // the segment from its first element to the end of element n
};

}  // namespace Rov::Uridodu
