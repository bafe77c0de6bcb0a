#pragma once
#include <cstddef>
#include <string_view>

#include "formats/Separators.h"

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
        const std::size_t end = _delimiter.FindIn(_text, _start);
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
    std::string_view _text;
    Utf8Char _delimiter;
    std::size_t _start = 0;
    bool _done = false;
};

}  // namespace Rov::Uridodu
