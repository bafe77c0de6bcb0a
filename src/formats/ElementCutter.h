#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formats/Separators.h"
#include "text/Words.h"

namespace Rov::Uridodu {

// Cuts a segment (or an element) at every occurrence of one delimiter and
// hands the pieces out one by one, as views into the text: "A*B*" gives
// "A", "B" and "", an empty text one empty piece. Nothing is allocated.
class ElementCutter {
public:
    ElementCutter(std::string_view text, const Utf8Char& delimiter) noexcept : _text(text), _delimiter(delimiter) {}

    // The next piece; false once every piece has been handed out.
    bool Next(std::string_view& piece) noexcept {
        if (_done) return false;
        // Pieces are a few bytes long: a plain scan for a one-byte delimiter
        // beats a call into memchr for each.
        const std::size_t end = _delimiter.Size == 1 ? FindByte(_start) : _delimiter.FindIn(_text, _start);
        if (end == std::string_view::npos) {
            piece = _text.substr(_start);
            _done = true;
        } else {
            piece = _text.substr(_start, end - _start);
            _start = end + _delimiter.Size;
        }
        return true;
    }

    // Skips one piece (the tag); false when there was none.
    bool Skip() noexcept {
        std::string_view ignored;
        return Next(ignored);
    }

private:
    std::size_t FindByte(std::size_t from) const noexcept {
        const char delimiter = _delimiter.Bytes[0];
        const char* const p = _text.data();
        const std::size_t n = _text.size();
        std::size_t i = from;
        // Eight bytes at a time: a byte equal to the delimiter becomes zero,
        // and the lowest flagged zero byte is the first match.
        const uint64_t pattern = 0x0101010101010101u * static_cast<unsigned char>(delimiter);
        for (; i + 8 <= n; i += 8) {
            const uint64_t x = Words::Load64(p + i) ^ pattern;
            const uint64_t zero = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
            if (zero != 0) return i + (static_cast<std::size_t>(std::countr_zero(zero)) >> 3);
        }
        for (; i < n; ++i)
            if (p[i] == delimiter) return i;
        return std::string_view::npos;
    }

    std::string_view _text;
    Utf8Char _delimiter;
    std::size_t _start = 0;
    bool _done = false;
};

}  // namespace Rov::Uridodu
