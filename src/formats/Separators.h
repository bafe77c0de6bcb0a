#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/Unicode.h"

namespace Rov::Uridodu {

// One character in its UTF-8 form, kept inline so that splitting text at a
// delimiter needs no allocation.
struct Utf8Char {
    char Bytes[4] = {0, 0, 0, 0};
    unsigned char Size = 0;

    Utf8Char() = default;
    explicit Utf8Char(char32_t c) noexcept : Size(static_cast<unsigned char>(Unicode::EncodeUtf8(c, Bytes))) {}
    std::string_view View() const { return {Bytes, Size}; }

    // Position of the character in text at or after from; npos when absent.
    // UTF-8 is self-synchronising, so a byte search of the encoded form never
    // finds a match inside another character.
    size_t FindIn(std::string_view text, size_t from = 0) const {
        return Size == 1 ? text.find(Bytes[0], from) : text.find(View(), from);
    }
};

// The delimiters of one interchange, read from its ISA segment (or from the
// head of a parsed-interchange JSON document). Text inside the library is
// UTF-8; a delimiter is one Unicode character, held here as its code point.
class Separators {
public:
    std::optional<char32_t> Segment;               // segment terminator
    std::optional<char32_t> ComponentDataElement;  // component (sub-element) separator
    std::optional<char32_t> Escape;                // release character; never set or read
    char32_t DataElement = U'\0';                  // data element separator
    std::optional<char32_t> RepetitionDataElement; // absent when the interchange declares none
    char32_t DecimalPoint = U'.';
};

}  // namespace Rov::Uridodu
