#pragma once
#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string_view>

#include "text/Words.h"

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
    // Key for a value being looked up (at most MaxPacked bytes): the same
    // number, read in one or two loads, and upper-cased only when a byte
    // could be a small letter: every coded value of a message is keyed, and
    // codes are mostly digits and capitals of two or three bytes.
    static uint64_t ValueKey(std::string_view code) noexcept {
        const char* const p = code.data();
        const std::size_t n = code.size();
        const auto byte = [p](std::size_t at) { return uint64_t{static_cast<unsigned char>(p[at])}; };
        // Branches on the length cost a misprediction whenever codes of
        // different lengths follow each other; one to three bytes are read
        // as the first, middle and last, which cover them all.
        uint64_t w;
        if (n < 4) {
            w = n == 0 ? 0 : byte(0) | byte(n >> 1) << (8 * (n >> 1)) | byte(n - 1) << (8 * (n - 1));
        } else {
            // Two words that overlap when n < 8; the shared bytes agree.
            w = uint64_t{Words::Load32(p)} | uint64_t{Words::Load32(p + n - 4)} << (8 * (n - 4));
        }
        // A small letter has bits 6 and 5 set; without such a byte there is
        // nothing to upper-case.
        constexpr uint64_t kBit6 = 0x4040404040404040u;
        if ((w & (w << 1) & kBit6) != 0) {
            // Bit 7 of each byte from a to z: no sum below carries into the
            // next byte, and bytes at 0x80 and above are left out.
            constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
            constexpr uint64_t kHigh = 0x8080808080808080u;
            const uint64_t low7 = w & kLow7;
            const uint64_t atLeastA = low7 + 0x1F1F1F1F1F1F1F1Fu;  // 0x80 - 'a'
            const uint64_t pastZ = low7 + 0x0505050505050505u;     // 0x80 - 'z' - 1
            const uint64_t lower = atLeastA & ~pastZ & ~w & kHigh;
            w -= lower >> 2;
        }
        return w | uint64_t{n} << 56;
    }

    std::string_view Text() const noexcept { return _text; }
    // No text: the list admits any value (callers skip the check).
    bool Empty() const noexcept { return _text.empty(); }
    // Text of commas only: a list with no code in it.
    bool OnlyCommas() const noexcept { return _onlyCommas; }
    // Text of ASCII bytes only: a value Contains finds is ASCII too, letters
    // being matched in either case only within ASCII.
    bool AsciiText() const noexcept { return _asciiText; }

    // Whether the value is one of the codes.
    bool Contains(std::string_view value) const noexcept {
        if (value.size() > MaxPacked) return ContainsLong(value);
        const uint64_t key = ValueKey(value);
        const uint64_t* const end = _keys + _count;
        // Most lists are short. Which key matches depends on the data, so
        // a short list, kept as kShort sorted keys (see Compile), is
        // searched in three steps that move a pointer instead of branching:
        // each step halves the keys that can still equal the value's.
        if (_count <= kShort) {
            static_assert(kShort == 8);
            const uint64_t* k = _keys;
            k += k[3] < key ? 4 : 0;
            k += k[1] < key ? 2 : 0;
            k += k[0] < key ? 1 : 0;
            return *k == key;
        }
        return std::binary_search(_keys, end, key);
    }

private:
    // A short list's keys are padded to this many with kNoKey, which no
    // value's key equals (the length byte of one is at most MaxPacked).
    static constexpr std::size_t kShort = 8;
    static constexpr uint64_t kNoKey = ~uint64_t{0};
    // The keys of a list with none, so that any list reads kShort keys.
    static constexpr uint64_t kNoKeys[kShort] = {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey};

    bool ContainsLong(std::string_view value) const noexcept;

    std::string_view _text;
    const uint64_t* _keys = kNoKeys;
    uint32_t _count = 0;
    bool _onlyCommas = false;
    bool _asciiText = false;
};

}  // namespace Rov::Uridodu
