#include "validation/ErrorItem.h"

#include "formats/ElementCutter.h"

namespace Rov::Uridodu {

ErrorItem::ErrorItem(int32_t index, std::string_view segment, const Segment& definition,
                     const Separators& separators)
    : _index(index) {
    const std::size_t count = definition.S ? definition.S->size() : 0;
    _elements.reserve(count);
    ElementCutter cutter(segment, Utf8Char(separators.DataElement));
    cutter.Skip();  // the tag
    // Find the pieces first, then copy the stretch they cover in one go.
    std::string_view piece;
    std::size_t first = segment.size(), last = segment.size();
    while (_elements.size() < count && cutter.Next(piece)) {
        const std::size_t offset = static_cast<std::size_t>(piece.data() - segment.data());
        if (_elements.empty()) first = offset;
        last = offset + piece.size();
        _elements.push_back(Piece{static_cast<uint32_t>(offset), static_cast<uint32_t>(piece.size())});
    }
    if (!_elements.empty()) {
        _text.assign(segment.substr(first, last - first));
        for (Piece& p : _elements) p.Offset -= static_cast<uint32_t>(first);
    }
    // Positions the segment does not reach read as empty texts.
    while (_elements.size() < count) _elements.push_back(Piece{0, 0});
}

}  // namespace Rov::Uridodu
