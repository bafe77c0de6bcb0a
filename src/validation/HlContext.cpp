#include "validation/HlContext.h"

#include <stdexcept>
#include <string>

#include "formats/ElementCutter.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {

HlContext::HlContext(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
                     char32_t dataElementSeparator, int32_t index, int32_t parent)
    : _position(position), _termOrdinal(term.O), _index(index), _parent(parent) {
    // Data element positions (0 = HL01) of the three texts kept.
    constexpr int32_t kPositions[3] = {0, 1, 3};
    const std::size_t templateCount = definition.S ? definition.S->size() : 0;
    ElementCutter cutter(segment, Utf8Char(dataElementSeparator));
    cutter.Skip();  // the tag
    std::string_view element;
    int slot = 0;
    for (int32_t k = 0; slot < 3 && cutter.Next(element); ++k) {
        if (k != kPositions[slot]) continue;
        if (static_cast<std::size_t>(k) >= templateCount) {
            throw std::runtime_error("The HL segment template has " + std::to_string(templateCount) +
                                     " elements, so HL0" + std::to_string(k + 1) + " cannot be checked.");
        }
        _ordinals[slot] = (*definition.S)[static_cast<std::size_t>(k)];
        _texts.append(element);
        ++slot;
        _starts[slot] = static_cast<uint32_t>(_texts.size());
    }
    for (; slot < 3; ++slot) _starts[slot + 1] = static_cast<uint32_t>(_texts.size());
}

std::optional<int32_t> HlContext::GetIdInt() const noexcept { return WholeNumber::ParseInt32(Id()); }

}  // namespace Rov::Uridodu
