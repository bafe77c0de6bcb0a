/*
 * Keeps the HL01, HL02 and HL04 texts of one HL segment packed in a single buffer, with a template
 * ordinal for each and the number read from HL01. Raw segments are cut first, elements already cut
 * go directly to Keep, and texts already picked go directly to Store, where all three ways of
 * construction end.
 */
#include "validation/HlContext.h"

#include <stdexcept>
#include <string>

#include "formats/ElementCutter.h"
#include "formats/Failures.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {
HlContext::HlContext(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
                     char32_t dataElementSeparator, int32_t index, int32_t parent)
    : _position(position), _termOrdinal(term.O), _index(index), _parent(parent) {
    std::string_view elements[4];
    // The cut pieces are views into the segment, which must stay valid until Keep returns.
    const std::size_t count = Cut(segment, dataElementSeparator, elements);
    Keep(std::span<const std::string_view>(elements, count), definition);
}

// The span must begin at HL01, without the tag, since elements are picked by index.
HlContext::HlContext(std::span<const std::string_view> elements, const Segment& definition, const Term& term,
                     int32_t position, int32_t index, int32_t parent)
    : _position(position), _termOrdinal(term.O), _index(index), _parent(parent) {
    Keep(elements, definition);
}

std::size_t HlContext::Cut(std::string_view segment, char32_t dataElementSeparator,
                           std::string_view (&elements)[4]) {
    // HL01 to HL04: the most that is read.
    std::size_t count = 0;
    ElementCutter cutter(segment, Utf8Char(dataElementSeparator));
    cutter.Skip();  // the tag
    while (count < 4 && cutter.Next(elements[count])) ++count;
    // Entries from this count on were not filled, so callers must pass on only the first count
    // elements.
    return count;
}

std::size_t HlContext::PickShort(std::span<const std::string_view> elements, const Segment& definition,
                                 std::string_view (&texts)[3], int32_t (&ordinals)[3]) {
    // Data element positions (0 = HL01) of the three texts kept.
    constexpr int32_t kPositions[3] = {0, 1, 3};
    const std::size_t templateCount = definition.S ? definition.S->size() : 0;
    std::size_t total = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const auto k = static_cast<std::size_t>(kPositions[slot]);
        texts[slot] = {};
        ordinals[slot] = 0;
        // Testing the segment before the template means a short template fails only when the
        // segment really has the element. With two elements, HL04 stays empty with ordinal 0.
        if (k >= elements.size()) continue;
        // Guards the index below, also when the definition has no element list, as the count is
        // then 0. A three-element template and a four-element segment fail at k = 3, naming HL04.
        if (k >= templateCount) {
            throw Failure("The HL segment template has " + std::to_string(templateCount) +
                          " elements, so HL0" + std::to_string(k + 1) + " cannot be checked.");
        }
        ordinals[slot] = (*definition.S)[k];
        texts[slot] = elements[k];
        total += texts[slot].size();
    }
    // Sum of the three lengths, the size a packed buffer needs: "12", "1" and "0" give 4.
    return total;
}

HlContext::HlContext(const std::string_view (&texts)[3], const int32_t (&ordinals)[3], int32_t termOrdinal,
                     int32_t position, int32_t index, int32_t parent)
    : _position(position), _termOrdinal(termOrdinal), _index(index), _parent(parent) {
    for (int slot = 0; slot < 3; ++slot) _ordinals[slot] = ordinals[slot];
    Store(texts, texts[0].size() + texts[1].size() + texts[2].size());
}

void HlContext::Keep(std::span<const std::string_view> elements, const Segment& definition) {
    std::string_view kept[3];
    const std::size_t total = Pick(elements, definition, kept, _ordinals);
    Store(kept, total);
}

void HlContext::Store(const std::string_view (&kept)[3], std::size_t total) {
    // The buffer must have its full size before CopyTexts gets the raw pointer, so total must
    // equal the summed lengths of the three texts.
    _texts.resize(total);
    uint32_t ends[3];
    CopyTexts(_texts.data(), kept, ends);
    // Each text ends where the next starts; the last entry closes the third text.
    _starts[1] = ends[0];
    _starts[2] = ends[1];
    _starts[3] = ends[2];
    _idInt = IdNumber(kept[0]);
}

}  // namespace Rov::Uridodu
