#include "x12/BaseReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/Failures.h"
#include "text/Unicode.h"

namespace Rov::Uridodu {

namespace {

// Transcoding works in large blocks: the segment cutting scans whatever the
// window holds, so a bigger block only means fewer refills.
constexpr std::size_t kMinBlockBytes = 64 * 1024;

// Direct UTF-8 input is checked for well-formedness ahead of the cutting in
// chunks of this size, so that a segment costs one comparison instead of a
// scan of its own.
constexpr std::size_t kValidationChunk = 64 * 1024;

struct Bom {
    std::string_view Bytes;
    TextEncoding Encoding;
};

// Longest first: FF FE 00 00 is UTF-32 LE, not UTF-16 LE followed by NUL.
constexpr Bom kBoms[] = {
    {std::string_view("\xFF\xFE\x00\x00", 4), TextEncoding::Utf32LE},
    {std::string_view("\x00\x00\xFE\xFF", 4), TextEncoding::Utf32BE},
    {std::string_view("\xEF\xBB\xBF", 3), TextEncoding::Utf8},
    {std::string_view("\xFF\xFE", 2), TextEncoding::Utf16LE},
    {std::string_view("\xFE\xFF", 2), TextEncoding::Utf16BE},
};

inline std::uint32_t Unit16(const unsigned char* p, bool little) noexcept {
    return little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
}

// Decodes one character of the input at p (p < end) and returns the bytes
// it takes; anything ill-formed becomes U+FFFD.
std::size_t DecodeOne(TextEncoding encoding, const char* p, const char* end, char32_t& c) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const auto avail = static_cast<std::size_t>(end - p);
    switch (encoding) {
        case TextEncoding::Utf8:
            return Unicode::DecodeUtf8(p, end, c);
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool little = encoding == TextEncoding::Utf16LE;
            if (avail < 2) {
                c = Unicode::ReplacementCharacter;
                return avail;
            }
            const std::uint32_t u = Unit16(s, little);
            if (u < 0xD800 || u > 0xDFFF) {
                c = u;
                return 2;
            }
            if (u <= 0xDBFF && avail >= 4) {
                const std::uint32_t low = Unit16(s + 2, little);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    return 4;
                }
            }
            c = Unicode::ReplacementCharacter;
            return 2;
        }
        case TextEncoding::Utf32LE:
        case TextEncoding::Utf32BE: {
            if (avail < 4) {
                c = Unicode::ReplacementCharacter;
                return avail;
            }
            const std::uint32_t v = encoding == TextEncoding::Utf32LE
                                        ? (s[0] | (s[1] << 8) | (s[2] << 16) | (std::uint32_t(s[3]) << 24))
                                        : ((std::uint32_t(s[0]) << 24) | (s[1] << 16) | (s[2] << 8) | s[3]);
            c = (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? Unicode::ReplacementCharacter : v;
            return 4;
        }
    }
    c = Unicode::ReplacementCharacter;
    return 1;
}

// Worst case of UTF-8 bytes written per input byte: a lone ill-formed UTF-8
// byte becomes the three bytes of U+FFFD.
constexpr std::size_t kMaxExpansion = 3;

}  // namespace

BaseReader::BaseReader(std::string_view input, TextEncoding encoding, int bufferSize) {
    if (input.data() == nullptr) throw ArgumentNullError("ediStream");
    _encoding = encoding;
    for (const Bom& bom : kBoms) {
        if (input.substr(0, bom.Bytes.size()) == bom.Bytes) {
            _encoding = bom.Encoding;
            input.remove_prefix(bom.Bytes.size());
            break;
        }
    }
    _text = input;
    _in = input.data();
    _blockBytes = std::max<std::size_t>(kMinBlockBytes, bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0);
}

namespace {

// Raw UTF-8 can be cut in place because a terminator's bytes are found
// exactly where a decoder would read it; only U+FFFD breaks that, since
// ill-formed bytes also decode to it.
bool CutsInPlace(TextEncoding encoding, const Separators& separators) noexcept {
    return encoding == TextEncoding::Utf8 &&
           !(separators.Segment && *separators.Segment == Unicode::ReplacementCharacter);
}

}  // namespace

void BaseReader::InitSeparators(const std::optional<Rov::Uridodu::Separators>& given) {
    _headers = given ? HeaderState::Given : HeaderState::First;
    UseSeparators(given ? *given : ReadSeparators());
    _direct = CutsInPlace(_encoding, _separators);
}

void BaseReader::UseSeparators(const Rov::Uridodu::Separators& separators) {
    _separators = separators;
    _terminatorWidth = 0;
    if (_separators.Segment) {
        const char32_t t = *_separators.Segment;
        if (!((t >= 0xD800 && t <= 0xDFFF) || t > 0x10FFFF)) _terminatorWidth = Unicode::EncodeUtf8(t, _terminator);
    }
    // The kept mask holds the old terminator's positions.
    _scanStart = _scanEnd = 0;
    _scanMask = 0;
}

// A segment that begins with ISA: the first ISA goes through as it was cut
// (its separators were found when the reader was built); a later one is
// analysed where it stands and cut again with its own terminator.
[[gnu::noinline]] bool BaseReader::AtHeader(std::string_view& segment) {
    if (_headers == HeaderState::Given || segment.size() < 3 || segment.substr(0, 3) != "ISA") return true;
    // A longer tag that begins with ISA is no header: a header's fourth
    // character is its element separator, never a letter or digit.
    if (segment.size() > 3) {
        char32_t fourth;
        Unicode::DecodeUtf8(segment.data() + 3, segment.data() + segment.size(), fourth);
        if (Unicode::IsLetterOrDigit(fourth)) return true;
    }
    if (_headers == HeaderState::First) {
        _headers = HeaderState::Later;
        return true;
    }

    std::size_t at = OffsetOf(segment);
    // A segment repaired into the scratch buffer moved the well-formed mark
    // past ill-formed bytes that the header's own cut may hold again.
    const bool repaired = segment.data() == _scratch.data();
    std::size_t search = _bufferCount;
    while (_bufferCount - at < kHeaderBytes && Append(at, search) > 0) {
    }
    Rov::Uridodu::Separators found;
    try {
        found = ReadSeparatorsAt(std::string_view(_buf + at, _bufferCount - at));
    } catch (...) {
        SkipToEnd();
        throw;
    }
    UseSeparators(found);
    _bufferIndex = at;
    _skipLineBreaks = false;
    if (_direct) {
        if (repaired && _validUntil > _buf + at) _validUntil = _buf + at;
        if (!CutsInPlace(_encoding, _separators)) {
            // From here on the text is decoded block by block; the window
            // was the input itself, so the header's offset is its place there.
            _in = _buf + at;
            _bufferIndex = _bufferCount = 0;
            _direct = false;
        }
    }
    SeparatorsChanged();
    return CutNext(segment);
}

std::size_t BaseReader::OffsetOf(std::string_view segment) const noexcept {
    const auto p = reinterpret_cast<std::uintptr_t>(segment.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(_buf);
    if (p >= begin && p - begin < _bufferCount) return static_cast<std::size_t>(p - begin);
    return _slowStart;
}

void BaseReader::SkipToEnd() noexcept {
    _in = _text.data() + _text.size();
    _bufferIndex = _bufferCount;
    _scanStart = _scanEnd = 0;
    _skipLineBreaks = false;
}

void BaseReader::Dispose() {
    _text = {};
    _in = nullptr;
    _buf = nullptr;
    _bufferIndex = _bufferCount = 0;
    _decoded.reset();
    _decodedCapacity = 0;
    _scratch = std::string();
    _validUntil = nullptr;
    _scanStart = _scanEnd = 0;
}

std::u32string BaseReader::PeekText(std::size_t units) const {
    std::u32string out;
    const char* p = _text.data();
    const char* end = p + _text.size();
    std::size_t used = 0;
    while (p < end) {
        char32_t c;
        const std::size_t n = DecodeOne(_encoding, p, end, c);
        const std::size_t width = c > 0xFFFF ? 2 : 1;
        if (used + width > units) break;
        used += width;
        out.push_back(c);
        p += n;
    }
    return out;
}

std::size_t BaseReader::ReadBuffer() {
    std::size_t keep = _bufferCount;
    std::size_t search = _bufferCount;
    const std::size_t added = Append(keep, search);
    _scanStart = _scanEnd = 0;
    _bufferIndex = 0;
    _bufferCount = added;
    return added;
}

// Adds the next text to the window, keeping what lies from keepFrom on;
// keepFrom and searchFrom are moved along with that text. Returns the bytes
// added.
std::size_t BaseReader::Append(std::size_t& keepFrom, std::size_t& searchFrom) {
    const char* inEnd = _text.data() + _text.size();
    if (_in == nullptr || _in == inEnd) return 0;
    _scanStart = _scanEnd = 0;  // the window moves
    if (_direct) {
        // The whole input is the window; it is only ever taken once.
        _buf = _in;
        _validUntil = _in;
        _bufferIndex = keepFrom = searchFrom = 0;
        _bufferCount = static_cast<std::size_t>(inEnd - _in);
        _in = inEnd;
        return _bufferCount;
    }
    const std::size_t kept = _bufferCount - keepFrom;
    if (kept > 0 && keepFrom > 0) std::memmove(_decoded.get(), _decoded.get() + keepFrom, kept);
    _bufferIndex = _bufferIndex > keepFrom ? _bufferIndex - keepFrom : 0;
    searchFrom = searchFrom > keepFrom ? searchFrom - keepFrom : 0;
    keepFrom = 0;
    _bufferCount = kept;

    const std::size_t take = std::min(_blockBytes, static_cast<std::size_t>(inEnd - _in));
    const std::size_t need = kept + take * kMaxExpansion + 8;
    if (need > _decodedCapacity) {
        const std::size_t capacity = std::max(need, _decodedCapacity * 2);
        auto grown = std::make_unique<char[]>(capacity);
        if (kept > 0) std::memcpy(grown.get(), _decoded.get(), kept);
        _decoded = std::move(grown);
        _decodedCapacity = capacity;
    }
    _buf = _decoded.get();
    char* out = _decoded.get() + kept;
    const char* stop = _in + take;
    const char* p = _in;
    // A character may run past the block's end; it is read whole, so the
    // window always ends on a character boundary.
    while (p < stop) {
        if (_encoding == TextEncoding::Utf8) {
            const std::size_t good =
                Unicode::ValidUtf8Length(std::string_view(p, static_cast<std::size_t>(stop - p)));
            std::memcpy(out, p, good);
            out += good;
            p += good;
            if (p >= stop) break;
        }
        if (_encoding == TextEncoding::Utf16LE || _encoding == TextEncoding::Utf16BE) {
            // Runs of ASCII units narrow to one byte each.
            const int low = _encoding == TextEncoding::Utf16LE ? 0 : 1;
            while (stop - p >= 2 && p[1 - low] == 0 && static_cast<unsigned char>(p[low]) < 0x80) {
                *out++ = p[low];
                p += 2;
            }
            if (p >= stop) break;
        }
        char32_t c;
        p += DecodeOne(_encoding, p, inEnd, c);
        out += Unicode::EncodeUtf8(c, out);
    }
    _in = p;
    const std::size_t added = static_cast<std::size_t>(out - (_decoded.get() + kept));
    _bufferCount = kept + added;
    _validUntil = out;  // transcoded text is well-formed throughout
    return added;
}

// Segments are short, so a memchr call per segment costs more in call and
// set-up than in scanning. An ASCII terminator is instead found through a
// mask of its positions in a 64-byte block, kept between calls: the next
// segment usually ends in the same block, and then costs one bit scan.
inline std::size_t BaseReader::FindTerminator(std::size_t from) noexcept {
    if (_terminatorWidth == 1) [[likely]] {
        if (from >= _scanStart && from < _scanEnd) {
            const std::uint64_t mask = _scanMask & (~std::uint64_t(0) << (from - _scanStart));
            if (mask != 0) return _scanStart + static_cast<std::size_t>(__builtin_ctzll(mask));
            from = _scanEnd;
        }
        const char b = _terminator[0];
        while (from + 64 <= _bufferCount) {
            const std::uint64_t mask = BaseReaderDetail::MatchMask64(_buf + from, b);
            if (mask != 0) {
                _scanStart = from;
                _scanEnd = from + 64;
                _scanMask = mask;
                return from + static_cast<std::size_t>(__builtin_ctzll(mask));
            }
            from += 64;
        }
        if (from >= _bufferCount) return std::string_view::npos;
        const void* hit = std::memchr(_buf + from, static_cast<unsigned char>(b), _bufferCount - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - _buf) : std::string_view::npos;
    }
    if (_terminatorWidth == 0 || from >= _bufferCount) return std::string_view::npos;
    return std::string_view(_buf, _bufferCount).find(std::string_view(_terminator, _terminatorWidth), from);
}

void BaseReader::SkipLineBreaks() {
    for (;;) {
        while (_bufferIndex < _bufferCount && (_buf[_bufferIndex] == '\r' || _buf[_bufferIndex] == '\n'))
            ++_bufferIndex;
        if (_bufferIndex < _bufferCount || ReadBuffer() == 0) return;
    }
}

// Leading white space, and a segment beyond the checked part of direct input.
[[gnu::noinline]] std::string_view BaseReader::CutSlow(std::string_view segment, std::size_t end) {
    segment = Unicode::TrimStartWhiteSpace(segment);
    _slowStart = static_cast<std::size_t>(segment.data() - _buf);
    if (_direct && _buf + end > _validUntil) return Validate(segment, _buf + end);
    return segment;
}

std::string_view BaseReader::Validate(std::string_view segment, const char* segmentEnd) {
    const auto remaining = static_cast<std::size_t>(_text.data() + _text.size() - _validUntil);
    const auto needed = static_cast<std::size_t>(segmentEnd - _validUntil);
    const std::size_t chunk = std::min(remaining, std::max(needed, kValidationChunk));
    _validUntil += Unicode::ValidUtf8Length(std::string_view(_validUntil, chunk));
    if (segmentEnd <= _validUntil) return segment;
    // Short of the segment's end: an ill-formed byte inside it, or a
    // character cut by the chunk's end; the segment itself decides.
    _validUntil = segmentEnd;
    return Repair(segment);
}

std::string_view BaseReader::Repair(std::string_view segment) {
    if (Unicode::ValidUtf8Length(segment) == segment.size()) return segment;
    _scratch.clear();
    Unicode::AppendRepairedUtf8(_scratch, segment);
    return _scratch;
}

bool BaseReader::NextSegmentSlow(std::string_view& segment) {
    if (!CutNext(segment)) return false;
    // A segment cut at the end of the input may be empty, with nothing
    // readable at its start.
    return segment.empty() || MaybeHeader(segment);
}

bool BaseReader::CutNext(std::string_view& segment) {
    if (!_separators.Segment) [[unlikely]]
        throw ArgumentNullError("Separators.Segment");
    if (_bufferIndex == _bufferCount) {
        // Line breaks left over from the last segment run into the next
        // window; past them lies the next segment or the end of the input.
        if (_skipLineBreaks) {
            _skipLineBreaks = false;
            SkipLineBreaks();
        }
        if (_bufferIndex == _bufferCount && ReadBuffer() == 0) return false;
    }
    std::size_t start = _bufferIndex;
    std::size_t from = start;
    for (;;) {
        const std::size_t hit = FindTerminator(from);
        if (hit != std::string_view::npos) {
            segment = Take(start, hit);
            return true;
        }
        // The terminator's bytes never straddle the window's end, which
        // always falls between characters.
        from = _bufferCount;
        if (Append(start, from) == 0) {
            _bufferIndex = _bufferCount;
            segment = Cut(start, _bufferCount);
            return true;
        }
    }
}

}  // namespace Rov::Uridodu
