/*
 * Turns a comma-framed code text into the sorted integer keys that Contains searches, and answers
 * the values too long for such a key from the text itself.
 */
#include "formats/CodeList.h"

#include <algorithm>
#include <vector>

#include "formats/SegmentHelper.h"

namespace Rov::Uridodu {

CodeList CodeList::Compile(std::string_view text, std::unique_ptr<uint64_t[]>& keys) {
    CodeList list;
    list._text = text;
    list._onlyCommas = !text.empty() && text.find_first_not_of(',') == std::string_view::npos;
    list._asciiText = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A value without comma is in the list exactly when it is one of the
    // texts between two neighbouring commas.
    std::vector<uint64_t> packed;
    // For ",00,01," the commas at 0 and 3 frame "00", those at 3 and 6 frame "01", and the missing
    // fourth comma ends the loop. Each closing comma also opens the next code.
    std::size_t at = text.find(',');
    while (at != std::string_view::npos) {
        const std::size_t next = text.find(',', at + 1);
        if (next == std::string_view::npos) break;
        const std::string_view code = text.substr(at + 1, next - at - 1);
        // A longer code gets no key, since an eighth byte would fall on the length byte;
        // ContainsLong still finds it.
        if (code.size() <= MaxPacked) packed.push_back(Key(code));
        at = next;
    }
    std::sort(packed.begin(), packed.end());
    packed.erase(std::unique(packed.begin(), packed.end()), packed.end());
    // The short search may read up to index 7, so even one key gets eight slots. The filler is the
    // largest integer, which keeps the array sorted.
    const std::size_t room = std::max(packed.size(), kShort);
    keys = std::make_unique<uint64_t[]>(room);
    std::copy(packed.begin(), packed.end(), keys.get());
    std::fill(keys.get() + packed.size(), keys.get() + room, kNoKey);
    list._keys = keys.get();
    list._count = static_cast<uint32_t>(packed.size());
    return list;
}

bool CodeList::ContainsLong(std::string_view value) const noexcept {
    return SegmentHelper::IsCodeMatch(value, _text);
}

}  // namespace Rov::Uridodu
