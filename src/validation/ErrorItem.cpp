#include "validation/ErrorItem.h"

#include <cstdint>

#include "formats/ElementCutter.h"

namespace Rov::Uridodu {

ErrorItem::ErrorItem(int32_t index, std::string_view segment, const Segment& definition,
                     const Separators& separators)
    : _index(index), _separator(separators.DataElement) {
    const std::size_t count = definition.S ? definition.S->size() : 0;
    _count = static_cast<int32_t>(count);
    // Find the stretch the first n pieces cover, then copy it in one go.
    std::size_t found = 0, first = 0, last = 0;
    ElementCutter cutter(segment, _separator);
    cutter.Skip();  // the tag
    std::string_view piece;
    while (found < count && cutter.Next(piece)) {
        const std::size_t offset = static_cast<std::size_t>(piece.data() - segment.data());
        if (found++ == 0) first = offset;
        last = offset + piece.size();
        // An end past what 32 bits hold is left to Data's own cut.
        if (found <= kKeptEnds && last - first <= UINT32_MAX) {
            _ends[found - 1] = static_cast<uint32_t>(last - first);
            _kept = static_cast<int32_t>(found);
        }
    }
    _extraElements = found == count && cutter.Next(piece);
    if (found > 0) _text.assign(segment.substr(first, last - first));
}

bool ErrorItem::HasElementsPast(std::string_view segment, std::size_t count, const Utf8Char& separator) {
    ElementCutter cutter(segment, separator);
    cutter.Skip();  // the tag
    std::string_view piece;
    for (std::size_t found = 0; found <= count; ++found)
        if (!cutter.Next(piece)) return false;
    return true;
}

}  // namespace Rov::Uridodu
