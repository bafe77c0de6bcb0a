#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Rov::Uridodu {

// A code list compiled for lookups: the codes of its comma-framed text
// (",00,01,") of up to seven bytes packed into integers, letters a-z made
// upper case, sorted. A value is then found with a few integer compares
// instead of a search through the text; longer values are looked for in the
// text itself. The answers are those of SegmentHelper::IsCodeMatch: letter
// case is ignored and a value holding a comma is never in the list.
//
// A view: the text and the keys belong to whoever compiled it (the format
// set keeps its compiled lists for its whole life, FSet::GetCodeList).
class CodeList {
public:
    CodeList() = default;

    // Compiles the text; the keys are stored in `keys`, which must outlive
    // the list.
    static CodeList Compile(std::string_view text, std::unique_ptr<uint64_t[]>& keys);

    // Up to seven bytes, the first in the lowest byte, the length in the top
    // byte; letters a-z as A-Z.
    static uint64_t Key(std::string_view code) noexcept {
        uint64_t key = uint64_t{code.size()} << 56;
        for (std::size_t i = 0; i < code.size(); ++i) {
            auto c = static_cast<unsigned char>(code[i]);
            if (static_cast<unsigned char>(c - 'a') < 26) c = static_cast<unsigned char>(c - ('a' - 'A'));
            key |= uint64_t{c} << (8 * i);
        }
        return key;
    }
    static constexpr std::size_t MaxPacked = 7;

    std::string_view Text() const noexcept { return _text; }
    // No text: the list admits any value (callers skip the check).
    bool Empty() const noexcept { return _text.empty(); }
    // Text of commas only: a list with no code in it.
    bool OnlyCommas() const noexcept { return _onlyCommas; }

    // Whether the value is one of the codes.
    bool Contains(std::string_view value) const noexcept {
        if (value.size() > MaxPacked) return ContainsLong(value);
        const uint64_t key = Key(value);
        const uint64_t* const end = _keys + _count;
        // Most lists are short: a scan beats the branches of a search.
        if (_count <= 8) {
            for (const uint64_t* k = _keys; k != end; ++k)
                if (*k == key) return true;
            return false;
        }
        return std::binary_search(_keys, end, key);
    }

private:
    bool ContainsLong(std::string_view value) const noexcept;

    std::string_view _text;
    const uint64_t* _keys = nullptr;
    uint32_t _count = 0;
    bool _onlyCommas = false;
};

}  // namespace Rov::Uridodu
