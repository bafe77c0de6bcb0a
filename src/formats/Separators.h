#pragma once
#include <optional>

namespace Rov::Uridodu {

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
