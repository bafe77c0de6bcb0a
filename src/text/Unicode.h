#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Text inside the library is UTF-8. These helpers decode and encode it,
// classify code points, and count UTF-16 code units, the unit in which
// lengths and positions of X12 text are measured.
namespace Rov::Uridodu::Unicode {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Letters (categories Lu, Ll, Lt, Lm, Lo) and decimal digits (Nd).
bool IsLetterOrDigit(char32_t c) noexcept;

// Decimal digits outside ASCII (category Nd: Arabic-Indic, fullwidth, ...).
bool IsNonAsciiDecimalDigit(char32_t c) noexcept;
// Decimal digits of any script (category Nd), not only 0 to 9.
inline bool IsDecimalDigit(char32_t c) noexcept {
    return c < 0x80 ? c - U'0' < 10u : IsNonAsciiDecimalDigit(c);
}

// The simple (one-to-one) lower-case mapping of c, the same in every
// culture; U+0130 keeps its case, as invariant lower-casing leaves it.
char32_t ToLowerInvariant(char32_t c) noexcept;

// The text with every code point lower-cased by ToLowerInvariant, character
// by character; ill-formed bytes are kept as they are.
std::string ToLowerInvariant(std::string_view text);

// The Unicode White_Space property. Unlike iswspace this leaves out
// U+001C..U+001F, which interchanges commonly use as delimiters.
bool IsWhiteSpace(char32_t c) noexcept;

// Decodes the code point at p (p < end) and returns the bytes it takes.
// An ill-formed sequence yields U+FFFD for each maximal subpart, so
// ED A0 80 gives three replacement characters, one byte each.
std::size_t DecodeUtf8(const char* p, const char* end, char32_t& c) noexcept;

// Writes c as UTF-8 into out (room for 4 bytes) and returns the length; a
// value past U+10FFFF is written as U+FFFD. Inline: delimiters are encoded
// per segment match.
inline std::size_t EncodeUtf8(char32_t c, char* out) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c > 0x10FFFF) c = ReplacementCharacter;
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline void AppendUtf8(std::string& out, char32_t c) {
    char buf[4];
    out.append(buf, EncodeUtf8(c, buf));
}

// c in UTF-8, as a string of its own.
inline std::string ToUtf8(char32_t c) {
    char buf[4];
    return std::string(buf, EncodeUtf8(c, buf));
}

// Whether text starts with prefix, or equals name, letters A-Z of text
// matching their lower case: prefix and name are written in lower case. For
// the library's own ASCII keys and schemes, not for user text.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}
inline bool EqualsNoCase(std::string_view text, std::string_view name) noexcept {
    return text.size() == name.size() && StartsWithNoCase(text, name);
}

// Length of the longest well-formed UTF-8 prefix of text.
std::size_t ValidUtf8Length(std::string_view text) noexcept;

// Appends bytes to out with every ill-formed sequence replaced by U+FFFD.
void AppendRepairedUtf8(std::string& out, std::string_view bytes);

// Whether every byte of the text is below 0x80. Values are short, so they
// are read in at most a few overlapping words rather than byte by byte.
inline bool IsAscii(std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    const auto word8 = [p](std::size_t at) {
        uint64_t w;
        std::memcpy(&w, p + at, 8);
        return w;
    };
    const auto word4 = [p](std::size_t at) {
        uint32_t w;
        std::memcpy(&w, p + at, 4);
        return w;
    };
    if (n >= 8) {
        uint64_t any = word8(n - 8);
        for (std::size_t i = 0; i + 8 <= n; i += 8) any |= word8(i);
        return (any & 0x8080808080808080u) == 0;
    }
    if (n >= 4) return ((word4(0) | word4(n - 4)) & 0x80808080u) == 0;
    // One to three bytes: the first, middle and last cover them all.
    if (n == 0) return true;
    return ((static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n >> 1]) |
             static_cast<unsigned char>(p[n - 1])) & 0x80) == 0;
}

// Number of UTF-16 code units of the UTF-8 text outside ASCII; see Utf16Length.
std::size_t Utf16LengthOfAnyText(std::string_view text) noexcept;

// Number of UTF-16 code units of the UTF-8 text (a character outside the
// Basic Multilingual Plane counts two). The validator counts the length of
// every element value; ASCII text, the usual kind, is told apart first.
inline std::size_t Utf16Length(std::string_view text) noexcept {
    return IsAscii(text) ? text.size() : Utf16LengthOfAnyText(text);
}

// Byte offset of the first occurrence of c in text at or after from, or
// npos. Works on raw input too: a well-formed sequence is found only where
// a decoder would read it, since its lead byte never continues another.
std::size_t Find(std::string_view text, char32_t c, std::size_t from = 0) noexcept;

// The text without its leading white space; stops at an ill-formed byte.
std::string_view TrimStartWhiteSpace(std::string_view text) noexcept;
// The text without white space at either end.
std::string_view TrimWhiteSpace(std::string_view text) noexcept;

}  // namespace Rov::Uridodu::Unicode
