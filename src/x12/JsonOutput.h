#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "x12/ByteBuffer.h"

namespace Rov::Uridodu {

// Compact streaming JSON output. It writes whatever token it is told without
// checking the nesting (a split part begins in the middle of a document) and
// places the commas itself: one goes before a value or a name whenever the
// previous token in the same output was a value or a closing bracket.
//
// Strings and names are escaped the HTML-safe way: the quotation mark, & ' + <
// > and the grave accent, every control character, DEL and every non-ASCII
// UTF-16 unit become \u escapes with upper-case hex (a character outside the
// BMP becomes its surrogate pair); backslash and \b \t \n \f \r keep their
// short forms. No library writer escapes exactly this way, so it is done here
// with a byte table that lets runs of safe bytes be copied whole.
class JsonOutput {
public:
    // Bytes a padded copy may store past what it writes.
    static constexpr std::size_t kSlack = 64;

    // Switches the output to `buffer`; `pendingComma` tells whether the next
    // value or name needs a comma before it (false: a fresh state).
    void SetTarget(ByteBuffer* buffer, bool pendingComma = false) noexcept {
        _out = buffer;
        _comma = pendingComma;
    }
    ByteBuffer* Target() const noexcept { return _out; }
    bool PendingComma() const noexcept { return _comma; }

    void StartObject() { Open('{'); }
    void StartArray() { Open('['); }
    void EndObject() { Close('}'); }
    void EndArray() { Close(']'); }

    // Writes a name already escaped and framed by EncodeName ("\"name\":"),
    // or such a name followed by the brackets that open its value ("{",
    // "[{"), in one reservation.
    [[gnu::always_inline]] void WriteEncodedName(std::string_view encoded) { PutEncoded(encoded, false); }
    // A whole member (name and value) already escaped and framed.
    [[gnu::always_inline]] void WriteEncodedValue(std::string_view encoded) { PutEncoded(encoded, true); }
    // Bytes kept with kSlack bytes of padding after them, so that a short
    // run is stored with one fixed-size copy (which writes up to kSlack
    // bytes past its end).
    struct Padded {
        std::string bytes;
        std::size_t length = 0;  // without the padding
    };
    static Padded Pad(std::string text) {
        Padded padded{std::move(text), 0};
        padded.length = padded.bytes.size();
        padded.bytes.append(kSlack, '\0');
        return padded;
    }
    // Copies text's bytes from `from` on to out and answers the end.
    [[gnu::always_inline]] static char* CopyPadded(char* out, const Padded& text, std::size_t from = 0) noexcept {
        const std::size_t length = text.length - from;
        if (length <= kSlack) std::memcpy(out, text.bytes.data() + from, kSlack);
        else std::memcpy(out, text.bytes.data() + from, length);
        return out + length;
    }
    // The same as WriteEncodedName for a padded name.
    [[gnu::always_inline]] void WritePaddedName(const Padded& encoded) {
        char* p = _out->Reserve(encoded.length + 1 + kSlack);
        *p = ',';
        p += _comma ? 1 : 0;
        _out->CommitTo(CopyPadded(p, encoded));
        _comma = false;
    }
    void WriteName(std::string_view name);
    void WriteString(std::string_view value);
    void WriteNull();
    // A whole number in decimal, with a leading '-' when negative.
    void WriteNumber(long long value);
    // A name given already encoded followed by a string value: the hot path
    // of element members, one reservation for both. Always inlined: left to
    // itself the compiler calls it from the component writer, which costs
    // about a quarter percent of a parse.
    [[gnu::always_inline]] void WriteEncodedMember(std::string_view encodedName, std::string_view value) {
        if (value.size() > kLongText) [[unlikely]]
            return WriteLong(encodedName, value, "\"", true);
        char* p = _out->Reserve(encodedName.size() + MaxEscaped(value.size()) + 3);
        if (_comma) *p++ = ',';
        p = CopyBytes(p, encodedName.data(), encodedName.size());
        *p++ = '"';
        p = EscapeTo(p, value);
        *p++ = '"';
        _out->CommitTo(p);
        _comma = true;
    }

    // Raw access for a writer that lays out several members itself: room
    // for `extra` bytes (written through the pointer, then committed with
    // the comma state that follows them).
    char* ReserveRaw(std::size_t extra) { return _out->Reserve(extra); }
    void CommitRaw(const char* end, bool pendingComma) noexcept {
        _out->CommitTo(end);
        _comma = pendingComma;
    }


    // The table CopyValue wants for values that end at `stop`.
    const unsigned char* PlainFor(unsigned char stop) noexcept {
        if (_plainStop != stop) MakePlain(stop);
        return _plain.data();
    }
    // Escapes the value that runs from `in` up to the byte `stop` or `end`,
    // whichever comes first, writing it at `out` (room for MaxEscaped(end -
    // in) bytes); leaves `in` at the stop byte or end and answers the end
    // of what it wrote. `plain` is PlainFor(stop).
    static char* CopyValue(char* out, const char*& in, const char* end, unsigned char stop,
                           const unsigned char* plain) noexcept {
        const auto* s = reinterpret_cast<const unsigned char*>(in);
        const auto* e = reinterpret_cast<const unsigned char*>(end);
        while (s < e) {
            const unsigned char c = *s;
            if (plain[c]) {
                *out++ = static_cast<char>(c);
                ++s;
            } else if (c == stop) {
                break;
            } else {
                const Escaped escaped = EscapeSpecial(out, s, e);
                out = escaped.out;
                s = escaped.in;
            }
        }
        in = reinterpret_cast<const char*>(s);
        return out;
    }

    // Copies n bytes and returns the end. Names and values are mostly short;
    // fixed-size overlapping moves keep those copies inline instead of a
    // call into the library's memcpy for every member.
    static char* CopyBytes(char* dst, const char* src, std::size_t n) noexcept {
        if (n >= 16) {
            if (n > 32) {
                std::memcpy(dst, src, n);
                return dst + n;
            }
            std::memcpy(dst, src, 16);
            std::memcpy(dst + n - 16, src + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(dst, src, 8);
            std::memcpy(dst + n - 8, src + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(dst, src, 4);
            std::memcpy(dst + n - 4, src + n - 4, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
        }
        return dst + n;
    }

    // Text longer than this is escaped a piece at a time, each piece into
    // room for its own worst case, so that the buffer grows with what is
    // written rather than by MaxEscaped of the whole text at once.
    static constexpr std::size_t kLongText = 64u << 10;

    // "\"" + escaped name + "\":", made once per template term and reused.
    static std::string EncodeName(std::string_view name);
    // The escaped form of `text`, without quotation marks.
    static std::string Escape(std::string_view text);
    // The most bytes that escaping can make of `length` input bytes.
    static constexpr std::size_t MaxEscaped(std::size_t length) noexcept { return length * 6; }
    // Writes the escaped form of `text` at `p` (room for MaxEscaped(text.size())
    // bytes must be there) and returns the end.
    static char* EscapeTo(char* p, std::string_view text) noexcept;

private:
    // The road of text longer than kLongText: the comma when one is due,
    // `head`, a quotation mark, the escaped text and `tail`.
    [[gnu::noinline]] void WriteLong(std::string_view head, std::string_view text, std::string_view tail,
                                     bool commaAfter);
    // Appends the escaped form of `text` to `out`, a piece of at most
    // kLongText bytes at a time.
    static void AppendEscaped(ByteBuffer& out, std::string_view text);

    [[gnu::always_inline]] void PutEncoded(std::string_view encoded, bool commaAfter) {
        char* p = _out->Reserve(encoded.size() + 1);
        if (_comma) *p++ = ',';
        p = CopyBytes(p, encoded.data(), encoded.size());
        _out->CommitTo(p);
        _comma = commaAfter;
    }

    // Writes the escape of the byte at s (or of the UTF-8 sequence it
    // begins, which ends before e); answers where the output and the input
    // go on. Both come back by value: a cursor passed by reference to an
    // out-of-line call would keep the copy loop's cursor in memory.
    struct Escaped {
        char* out;
        const unsigned char* in;
    };
    static Escaped EscapeSpecial(char* out, const unsigned char* s, const unsigned char* e) noexcept;

    void Open(char bracket) {
        char* p = _out->Reserve(2);
        if (_comma) *p++ = ',';
        *p++ = bracket;
        _out->CommitTo(p);
        _comma = false;
    }
    void Close(char bracket) {
        _out->Push(bracket);
        _comma = true;
    }

    ByteBuffer* _out = nullptr;
    bool _comma = false;
    // For CopyValue: 1 for the bytes copied as is, 0 for the
    // stop byte and every byte that needs an escape, so that the copy loop
    // tests each byte once. Made for one stop byte, remade when it changes.
    std::array<unsigned char, 256> _plain{};
    int _plainStop = -1;
    void MakePlain(unsigned char stop) noexcept;
};

}  // namespace Rov::Uridodu
