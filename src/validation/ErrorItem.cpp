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
    const auto note = [&](std::size_t offset, std::size_t end) {
        if (found++ == 0) first = offset;
        last = end;
        // An end past what 32 bits hold is left to Data's own cut.
        if (found <= kKeptEnds && last - first <= UINT32_MAX) {
            _ends[found - 1] = static_cast<uint32_t>(last - first);
            _kept = static_cast<int32_t>(found);
        }
    };
    if (_separator.Size == 1) {
        // Envelope segments are a few bytes long and come once per set or
        // group, their code cold: a plain byte scan is short and has no
        // set-up per piece.
        const char delimiter = _separator.Bytes[0];
        const char* const p = segment.data();
        const std::size_t n = segment.size();
        std::size_t at = 0;
        while (at < n && p[at] != delimiter) ++at;  // the tag
        // Here p[at] is a delimiter, so a piece starts after it.
        while (found < count && at < n) {
            const std::size_t offset = ++at;
            while (at < n && p[at] != delimiter) ++at;
            note(offset, at);
        }
    } else {
        ElementCutter cutter(segment, _separator);
        cutter.Skip();  // the tag
        std::string_view piece;
        while (found < count && cutter.Next(piece)) {
            const std::size_t offset = static_cast<std::size_t>(piece.data() - segment.data());
            note(offset, offset + piece.size());
        }
    }
    if (found > 0) _text.assign(segment.substr(first, last - first));
}

}  // namespace Rov::Uridodu
