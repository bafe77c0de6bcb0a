#include "x12/JsonOutput.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace Rov::Uridodu {

namespace {

// 0: copied as is; 1: non-ASCII lead or continuation byte; otherwise the
// character of the short escape, or 'u' for a \u00XX escape.
constexpr std::array<char, 256> MakeEscapeTable() {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['\\'] = '\\';
    for (char c : {'"', '&', '\'', '+', '<', '>', '`'}) table[static_cast<unsigned char>(c)] = 'u';
    table[0x7F] = 'u';
    for (int c = 0x80; c < 0x100; ++c) table[c] = 1;
    return table;
}
constexpr std::array<char, 256> EscapeTable = MakeEscapeTable();
constexpr char Hex[] = "0123456789ABCDEF";

inline char* WriteUnit(char* p, std::uint32_t unit) noexcept {
    p[0] = '\\';
    p[1] = 'u';
    p[2] = Hex[(unit >> 12) & 0xF];
    p[3] = Hex[(unit >> 8) & 0xF];
    p[4] = Hex[(unit >> 4) & 0xF];
    p[5] = Hex[unit & 0xF];
    return p + 6;
}

// Decodes one UTF-8 sequence at text[i]; answers the code point and moves i
// past it. A malformed sequence (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, cut short) yields U+FFFD for its first byte, as a decoder
// that replaces bad input does.
inline std::uint32_t DecodeUtf8(const unsigned char* s, std::size_t n, std::size_t& i) noexcept {
    unsigned char b0 = s[i];
    std::uint32_t cp;
    std::size_t len;
    std::uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) { cp = b0 & 0x1F; len = 2; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { cp = b0 & 0x0F; len = 3; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { cp = b0 & 0x07; len = 4; min = 0x10000; }
    else { ++i; return 0xFFFD; }
    if (n - i < len) { ++i; return 0xFFFD; }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += len;
    return cp;
}

}  // namespace

namespace {

// Writes the escape of the special character at s[i] (a byte the table does
// not copy as is) and moves i past it.
inline char* EscapeOne(char* p, const unsigned char* s, std::size_t n, std::size_t& i) noexcept {
    char kind = EscapeTable[s[i]];
    if (kind == 1) {
        std::uint32_t cp = DecodeUtf8(s, n, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            p = WriteUnit(p, 0xD800 + (cp >> 10));
            return WriteUnit(p, 0xDC00 + (cp & 0x3FF));
        }
        return WriteUnit(p, cp);
    }
    if (kind == 'u') return WriteUnit(p, s[i++]);
    p[0] = '\\';
    p[1] = kind;
    ++i;
    return p + 2;
}

}  // namespace

JsonOutput::Escaped JsonOutput::EscapeSpecial(char* out, const unsigned char* s, const unsigned char* e) noexcept {
    std::size_t i = 0;
    out = EscapeOne(out, s, static_cast<std::size_t>(e - s), i);
    return {out, s + i};
}

char* JsonOutput::EscapeTo(char* p, std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Values are short: copying while scanning beats a scan and a memcpy call.
        while (i < n && EscapeTable[s[i]] == 0) *p++ = static_cast<char>(s[i++]);
        if (i == n) break;
        p = EscapeOne(p, s, n, i);
    }
    return p;
}

void JsonOutput::AppendEscaped(ByteBuffer& out, std::string_view text) {
    while (!text.empty()) {
        std::size_t piece = text.size();
        if (piece > kLongText) {
            // A piece must not end inside a character: a sequence of up to
            // four bytes whose lead byte is among the last three goes to the
            // next piece. (Past three continuation bytes no sequence can
            // reach the cut, well formed or not.)
            piece = kLongText;
            for (std::size_t back = 1; back <= 3; ++back) {
                const auto c = static_cast<unsigned char>(text[piece - back]);
                if (c < 0x80) break;
                if (c >= 0xC0) {
                    piece -= back;
                    break;
                }
            }
        }
        char* p = out.Reserve(MaxEscaped(piece));
        out.CommitTo(EscapeTo(p, text.substr(0, piece)));
        text.remove_prefix(piece);
    }
}

void JsonOutput::WriteLong(std::string_view head, std::string_view text, std::string_view tail, bool commaAfter) {
    if (_comma) _out->Push(',');
    _out->Append(head);
    _out->Push('"');
    AppendEscaped(*_out, text);
    _out->Append(tail);
    _comma = commaAfter;
}

void JsonOutput::MakePlain(unsigned char stop) noexcept {
    for (std::size_t c = 0; c < 256; ++c) _plain[c] = EscapeTable[c] == 0 ? 1 : 0;
    _plain[stop] = 0;
    _plainStop = stop;
}

std::string JsonOutput::Escape(std::string_view text) {
    std::string out(MaxEscaped(text.size()), '\0');
    char* end = EscapeTo(out.data(), text);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string JsonOutput::EncodeName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 3);
    out.push_back('"');
    out += Escape(name);
    out += "\":";
    return out;
}

void JsonOutput::WriteName(std::string_view name) {
    if (name.size() > kLongText) [[unlikely]]
        return WriteLong({}, name, "\":", false);
    char* p = _out->Reserve(MaxEscaped(name.size()) + 4);
    if (_comma) *p++ = ',';
    *p++ = '"';
    p = EscapeTo(p, name);
    *p++ = '"';
    *p++ = ':';
    _out->CommitTo(p);
    _comma = false;
}

void JsonOutput::WriteString(std::string_view value) {
    if (value.size() > kLongText) [[unlikely]]
        return WriteLong({}, value, "\"", true);
    char* p = _out->Reserve(MaxEscaped(value.size()) + 3);
    if (_comma) *p++ = ',';
    *p++ = '"';
    p = EscapeTo(p, value);
    *p++ = '"';
    _out->CommitTo(p);
    _comma = true;
}

void JsonOutput::WriteNull() {
    char* p = _out->Reserve(5);
    if (_comma) *p++ = ',';
    std::memcpy(p, "null", 4);
    _out->CommitTo(p + 4);
    _comma = true;
}

void JsonOutput::WriteNumber(long long value) {
    char* p = _out->Reserve(21);
    if (_comma) *p++ = ',';
    p = std::to_chars(p, p + 20, value).ptr;
    _out->CommitTo(p);
    _comma = true;
}

}  // namespace Rov::Uridodu
