/*
 * Classifies and lower-cases code points by binary search in range tables, and decodes, checks,
 * repairs, measures, searches and trims UTF-8 text. Decode alone judges whether a sequence is well
 * formed and reports a bad one through the sign of its result. DecodeUtf8 drops that sign for
 * callers that just step on, while ValidUtf8Length stops at it. AppendRepairedUtf8 alternates
 * those two, and the trimming functions pass what DecodeUtf8 yields to IsWhiteSpace. Decoding
 * reads the first byte before any length check, so every caller tests p < end first.
 */
#include "text/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Rov::Uridodu::Unicode {

namespace {

// Both ends belong to the range.
struct CodeRange {
    char32_t First;
    char32_t Last;
};

// Code points First, First + Stride, ... up to Last map to themselves plus Delta. With First
// 0x100, Stride 2 and Delta 1, 0x102 becomes 0x103 while 0x103 stays. Stride is a divisor, so it
// must not be 0.
struct LowerRun {
    char32_t First;
    char32_t Last;
    int32_t Delta;
    int32_t Stride;
};

#include "text/UnicodeTables.inc"

inline bool InRange(unsigned char b, unsigned char lo, unsigned char hi) noexcept { return b >= lo && b <= hi; }

}  // namespace

bool IsLetterOrDigit(char32_t c) noexcept {
    // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61), so one range test covers both cases; '@'
    // (0x40) becomes 0x60 and stays outside.
    if (c < 0x80) return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
    const auto* end = std::end(kLetterOrDigitRanges);
    // Finds the first range that starts after c, which leaves the one before it as the sole
    // candidate. This needs the table sorted by First without overlaps; a hit on the first entry
    // means c lies before every range.
    const auto* it = std::upper_bound(std::begin(kLetterOrDigitRanges), end, c,
                                      [](char32_t v, const CodeRange& r) { return v < r.First; });
    return it != std::begin(kLetterOrDigitRanges) && c <= (it - 1)->Last;
}

bool IsNonAsciiDecimalDigit(char32_t c) noexcept {
    const auto* end = std::end(kDecimalDigitRanges);
    const auto* it = std::upper_bound(std::begin(kDecimalDigitRanges), end, c,
                                      [](char32_t v, const CodeRange& r) { return v < r.First; });
    return it != std::begin(kDecimalDigitRanges) && c <= (it - 1)->Last;
}

char32_t ToLowerInvariant(char32_t c) noexcept {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    const auto* end = std::end(kLowerRuns);
    const auto* it = std::upper_bound(std::begin(kLowerRuns), end, c,
                                      [](char32_t v, const LowerRun& r) { return v < r.First; });
    if (it == std::begin(kLowerRuns)) return c;
    const LowerRun& run = *(it - 1);
    // Inside a run with a stride above 1, the code points between the steps have no mapping and
    // come back unchanged.
    if (c > run.Last || (c - run.First) % static_cast<char32_t>(run.Stride) != 0) return c;
    // Signed arithmetic, so that a negative Delta can map downwards.
    return static_cast<char32_t>(static_cast<int32_t>(c) + run.Delta);
}

std::string ToLowerInvariant(std::string_view text) {
    std::string lowered;
    // Just a first guess: a lower-case form may take a different number of bytes than the
    // original.
    lowered.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            lowered += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            ++p;
            continue;
        }
        char32_t c;
        const std::size_t length = DecodeUtf8(p, end, c);
        const char32_t lower = ToLowerInvariant(c);
        // An ill-formed sequence decodes to U+FFFD, which maps to itself, so
        // its bytes are copied unchanged.
        if (lower == c)
            lowered.append(p, length);
        else
            AppendUtf8(lowered, lower);
        p += length;
    }
    return lowered;
}

bool IsWhiteSpace(char32_t c) noexcept {
    if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
    switch (c) {
        case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // U+200B, the zero width space, is not White_Space, so the range ends before it.
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Decodes one code point; returns its length, negated when the bytes are
// ill-formed (then the length is that of the maximal subpart).
long Decode(const char* p, const char* end, char32_t& c) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const auto avail = static_cast<std::size_t>(end - p);
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        // A smaller second byte after E0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        // Likewise F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to stay
        // within U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        c = ReplacementCharacter;
        return -1;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. For E2 82 AC, v
    // goes 0x2, 0x82, 0x20AC.
    char32_t v = b0 & (0xFF >> (need + 1));
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= avail || !InRange(s[i], i == 1 ? lo : 0x80, i == 1 ? hi : 0xBF)) {
            c = ReplacementCharacter;
            // The offending byte is not consumed, as it may start a character: E2 82 41 gives -2,
            // and the next call reads 41. Text cut off at the end takes the same path.
            return -static_cast<long>(i);
        }
        v = (v << 6) | (s[i] & 0x3F);
    }
    c = v;
    return static_cast<long>(need);
}

}  // namespace

std::size_t DecodeUtf8(const char* p, const char* end, char32_t& c) noexcept {
    const long n = Decode(p, end, c);
    return static_cast<std::size_t>(n < 0 ? -n : n);
}

std::size_t ValidUtf8Length(std::string_view text) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // X12 text is nearly all ASCII: skip it a vector or a word at a time.
#if defined(__SSE2__)
        while (end - p >= 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            // Some byte has its top bit set. p stays before the block, and the narrower loops
            // below close in on the byte.
            if (_mm_movemask_epi8(any) != 0) break;
            p += 64;
        }
#endif
        while (end - p >= 32) {
            std::uint64_t w[4];
            // memcpy reads the words whatever the alignment of p.
            std::memcpy(w, p, 32);
            if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) break;
            p += 32;
        }
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & kHighBits) break;
            p += 8;
        }
        while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
        if (p == end) break;
        char32_t c;
        const long n = Decode(p, end, c);
        if (n < 0) return static_cast<std::size_t>(p - text.data());
        p += n;
    }
    return text.size();
}

void AppendRepairedUtf8(std::string& out, std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // Each round copies a well-formed stretch, possibly empty, then replaces one bad sequence. 'A'
    // ED A0 80 'B' becomes 'A', three U+FFFD, 'B'.
    while (p < end) {
        const std::size_t good = ValidUtf8Length(std::string_view(p, static_cast<std::size_t>(end - p)));
        out.append(p, good);
        p += good;
        if (p == end) break;
        char32_t c;
        p += DecodeUtf8(p, end, c);
        AppendUtf8(out, ReplacementCharacter);
    }
}

// Counts from lead bytes without checking form: F0 9F 98 80 gives 1 + 1 for F0 and nothing for the
// rest, so 2.
std::size_t Utf16LengthOfAnyText(std::string_view text) noexcept {
    std::size_t units = 0;
    for (unsigned char b : text) {
        // Every byte that is not a continuation byte starts a character;
        // four-byte sequences need a surrogate pair.
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

// The range check also keeps EncodeUtf8 from turning a value past U+10FFFF into U+FFFD and
// matching that character instead.
std::size_t Find(std::string_view text, char32_t c, std::size_t from) noexcept {
    // Surrogates and values past U+10FFFF are not characters of UTF-8 text.
    if (from >= text.size() || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::string_view::npos;
    if (c < 0x80) {
        const void* hit = std::memchr(text.data() + from, static_cast<int>(c), text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    }
    char buf[4];
    const std::size_t n = EncodeUtf8(c, buf);
    return text.find(std::string_view(buf, n), from);
}

std::string_view TrimStartWhiteSpace(std::string_view text) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            if (b != ' ' && (b < 0x09 || b > 0x0D)) break;
            ++p;
            continue;
        }
        char32_t c;
        const std::size_t n = DecodeUtf8(p, end, c);
        // Ill-formed bytes decode to U+FFFD, which is not white space, so trimming ends there.
        if (!IsWhiteSpace(c)) break;
        p += n;
    }
    return text.substr(static_cast<std::size_t>(p - text.data()));
}

std::string_view TrimWhiteSpace(std::string_view text) noexcept {
    text = TrimStartWhiteSpace(text);
    // UTF-8 cannot be decoded backwards with certainty about ill-formed
    // bytes, so walk forwards and remember where the last other character ends.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    const char* keep = begin;
    while (p < end) {
        char32_t c;
        const std::size_t n = DecodeUtf8(p, end, c);
        p += n;
        // White space moves p but not keep, so inner gaps survive: for "a b  " keep goes to 1,
        // then 3, and the result is "a b".
        if (!IsWhiteSpace(c)) keep = p;
    }
    return text.substr(0, static_cast<std::size_t>(keep - begin));
}

}  // namespace Rov::Uridodu::Unicode
