#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/Separators.h"
#include "x12/ReadOptions.h"

namespace Rov::Uridodu {

namespace BaseReaderDetail {

// Bit i set where buf[i] == b, for the 64 bytes at buf.
inline std::uint64_t MatchMask64(const char* buf, char b) noexcept {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(b);
    const auto* v = reinterpret_cast<const __m128i*>(buf);
    const auto m0 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v), needle)));
    const auto m1 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 1), needle)));
    const auto m2 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 2), needle)));
    const auto m3 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 3), needle)));
    return m0 | (m1 << 16) | (std::uint64_t(m2) << 32) | (std::uint64_t(m3) << 48);
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= std::uint64_t(buf[i] == b) << i;
    return mask;
#endif
}

}  // namespace BaseReaderDetail

// Cuts the caller's input into segment texts.
//
// The input is read in place: the reader keeps a view of the caller's bytes,
// which must stay alive and unchanged for the reader's life. UTF-8 input is
// cut directly from those bytes; only a segment holding ill-formed bytes is
// repaired (U+FFFD) into a scratch buffer. Input in UTF-16 or UTF-32 (by
// byte-order mark or by the configured encoding) is transcoded to UTF-8 one
// block at a time into a window that is reused, so segment cutting
// allocates nothing per segment once the buffers have grown to fit.
class BaseReader {
public:
    BaseReader(const BaseReader&) = delete;
    BaseReader& operator=(const BaseReader&) = delete;
    virtual ~BaseReader() = default;

    // Lets go of the input; the reader is not used afterwards.
    virtual void Dispose();

    // The delimiters of the interchange being read: those of the last ISA
    // cut, or those given in advance.
    const Rov::Uridodu::Separators& Separators() const noexcept { return _separators; }

    // The next segment text, without its terminator and its leading white
    // space; none at the end of the input. The view stays valid until the
    // next call (or until the reader is disposed).
    std::optional<std::string_view> ReadSegment() {
        std::string_view segment;
        if (NextSegment(segment)) return segment;
        return std::nullopt;
    }

    // ReadSegment in the form the read loop uses: false at the end of the
    // input. The common case (the terminator lies in the block of the window
    // already scanned) is inline, as it runs once per segment.
    //
    // Every interchange is cut with the separators of its own ISA. A later
    // ISA is recognised by its first three characters (and a fourth that is
    // no letter or digit), whatever the separators it was cut with: cut with
    // the previous interchange's terminator it may run on past its own end.
    // Its header is then analysed where it starts (ReadSeparatorsAt), the
    // reader takes its separators (SeparatorsChanged tells the derived
    // reader) and the ISA is cut again with its own terminator. A header the
    // analysis refuses ends the input: nothing after it can be cut reliably.
    bool NextSegment(std::string_view& segment) {
        const std::size_t from = _bufferIndex;
        if (from - _scanStart < _scanEnd - _scanStart) [[likely]] {
            const std::uint64_t mask = _scanMask >> (from - _scanStart);
            if (mask != 0) [[likely]] {
                segment = Take(from, from + static_cast<std::size_t>(__builtin_ctzll(mask)));
                return MaybeHeader(segment);
            }
            // The segment goes on into the next block; segments are short,
            // so its terminator is most likely there.
            const std::size_t next = _scanEnd;
            if (next + 64 <= _bufferCount) [[likely]] {
                const std::uint64_t found = BaseReaderDetail::MatchMask64(_buf + next, _terminator[0]);
                if (found != 0) [[likely]] {
                    _scanStart = next;
                    _scanEnd = next + 64;
                    _scanMask = found;
                    segment = Take(from, next + static_cast<std::size_t>(__builtin_ctzll(found)));
                    return MaybeHeader(segment);
                }
            }
        }
        return NextSegmentSlow(segment);
    }

protected:
    // A null input (no data pointer) fails with ArgumentNullError("ediStream").
    // A byte-order mark (UTF-8, UTF-16 or UTF-32, either byte order) overrides
    // encoding and is not part of the text.
    BaseReader(std::string_view input, TextEncoding encoding, int bufferSize);

    // Final step of building a reader, run by the constructor of the
    // concrete reader (a base constructor cannot reach the override): takes
    // the given separators, or else those ReadSeparators finds. Given
    // separators hold for the whole input; found ones last until the next
    // ISA.
    void InitSeparators(const std::optional<Rov::Uridodu::Separators>& given);

    // Works out the delimiters from the start of the input without
    // consuming any of it.
    virtual Rov::Uridodu::Separators ReadSeparators() = 0;

    // Works out the delimiters of a later interchange. `text` is the UTF-8
    // text from the first character of its ISA on: the rest of the input, or
    // at least kHeaderBytes of it (more than a header window of 1024 UTF-16
    // units can take). A failure ends the input and passes to the caller of
    // NextSegment.
    virtual Rov::Uridodu::Separators ReadSeparatorsAt(std::string_view text) = 0;

    // Called when a later ISA has brought its separators, before that ISA is
    // handed out: whatever keeps a copy of a separator takes the new ones.
    virtual void SeparatorsChanged() {}

    static constexpr std::size_t kHeaderBytes = 3 * 1024;

    // Drops the window and fills it with the next text; returns the number
    // of bytes it now holds, 0 at the end of the input.
    std::size_t ReadBuffer();

    // The text from the start of the input (after any byte-order mark) as
    // code points, up to `units` UTF-16 code units; a character that would
    // go past the limit is left out. Consumes nothing.
    std::u32string PeekText(std::size_t units) const;

private:
    // Where the next ISA stands in the input.
    enum class HeaderState : std::uint8_t {
        Given,  // separators given in advance: headers change nothing
        First,  // the next ISA is the one analysed when the reader was built
        Later,  // every ISA from here on brings its own separators
    };

    // After Take the segment's first byte is readable even when it is
    // empty (the terminator, or a scratch buffer), so the usual segment
    // costs one byte compare here; AtHeader looks at the rest.
    bool MaybeHeader(std::string_view& segment) {
        if (*segment.data() != 'I') [[likely]]
            return true;
        return AtHeader(segment);
    }

    bool AtHeader(std::string_view& segment);
    // Window offset of the first character of the segment just cut.
    std::size_t OffsetOf(std::string_view segment) const noexcept;
    // Puts the separators in force and drops what was derived from the old ones.
    void UseSeparators(const Rov::Uridodu::Separators& separators);
    void SkipToEnd() noexcept;
    std::size_t Append(std::size_t& keepFrom, std::size_t& searchFrom);
    std::size_t FindTerminator(std::size_t from) noexcept;
    // The segment from start up to the terminator at hit; moves past the
    // terminator and the line breaks after it.
    std::string_view Take(std::size_t start, std::size_t hit) {
        // Line breaks after the terminator are skipped now as far as the
        // window goes; the rest (after a refill) at the next call, since a
        // refill would move the text the segment points into.
        std::size_t next = hit + _terminatorWidth;
        while (next < _bufferCount && IsLineBreak(_buf[next])) ++next;
        _bufferIndex = next;
        _skipLineBreaks = next == _bufferCount;
        // _buf[start] is readable: start <= hit, and the terminator is there.
        if (IsPlainLead(_buf[start]) && _buf + hit <= _validUntil) [[likely]]
            return {_buf + start, hit - start};
        return CutSlow({_buf + start, hit - start}, hit);
    }
    // The segment from start to end (the end of the window, no terminator).
    std::string_view Cut(std::size_t start, std::size_t end) {
        const std::string_view segment(_buf + start, end - start);
        if (!segment.empty() && IsPlainLead(segment[0]) && _buf + end <= _validUntil) return segment;
        return CutSlow(segment, end);
    }
    static bool IsLineBreak(char c) noexcept {
        const auto u = static_cast<unsigned char>(c);
        return u <= '\r' && ((1u << u) & ((1u << '\r') | (1u << '\n'))) != 0;
    }
    // A first byte that is neither white space (nor a control character)
    // nor the start of a non-ASCII character: the segment needs no trimming.
    static bool IsPlainLead(char c) noexcept { return static_cast<unsigned char>(c - 0x21) < 0x5F; }
    // Cuts the next segment wherever it lies; CutNext does not look for a
    // header, NextSegmentSlow does.
    bool NextSegmentSlow(std::string_view& segment);
    bool CutNext(std::string_view& segment);
    std::string_view CutSlow(std::string_view segment, std::size_t end);
    std::string_view Validate(std::string_view segment, const char* segmentEnd);
    std::string_view Repair(std::string_view segment);
    void SkipLineBreaks();

    std::string_view _text;           // the caller's bytes after any byte-order mark
    TextEncoding _encoding;           // encoding of _text
    std::size_t _blockBytes;          // input bytes transcoded per refill
    const char* _in = nullptr;        // next input byte not yet in the window
    bool _direct = true;              // the window is the input itself

    const char* _buf = nullptr;       // the window: UTF-8 text
    std::size_t _bufferIndex = 0;     // next unread byte of the window
    std::size_t _bufferCount = 0;     // bytes in the window
    std::unique_ptr<char[]> _decoded; // storage of a transcoded window
    std::size_t _decodedCapacity = 0;
    std::string _scratch;             // a repaired segment
    const char* _validUntil = nullptr; // direct input is known well-formed from the last repair up to here

    Rov::Uridodu::Separators _separators;
    char _terminator[4] = {};         // UTF-8 of the segment terminator
    std::size_t _terminatorWidth = 0; // 0: the terminator cannot occur in text
    std::size_t _scanStart = 0;       // window block [_scanStart, _scanEnd) whose terminator
    std::size_t _scanEnd = 0;         // positions _scanMask holds (bit i: _scanStart + i); only
    std::uint64_t _scanMask = 0;      // ever set for a one-byte terminator
    bool _skipLineBreaks = false;     // line breaks after the last terminator are still unread
    std::size_t _slowStart = 0;       // window offset of the last segment cut by CutSlow
    HeaderState _headers = HeaderState::Given;
};

}  // namespace Rov::Uridodu
