#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/Separators.h"
#include "x12/ReadOptions.h"

namespace Rov::Uridodu {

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

    // The delimiters of the interchange.
    const Rov::Uridodu::Separators& Separators() const noexcept { return _separators; }

    // The next segment text, without its terminator and its leading white
    // space; none at the end of the input. The view stays valid until the
    // next call (or until the reader is disposed).
    std::optional<std::string_view> ReadSegment();

protected:
    // A null input (no data pointer) fails with ArgumentNullError("ediStream").
    // A byte-order mark (UTF-8, UTF-16 or UTF-32, either byte order) overrides
    // encoding and is not part of the text.
    BaseReader(std::string_view input, TextEncoding encoding, int bufferSize);

    // Final step of building a reader, run by the constructor of the
    // concrete reader (a base constructor cannot reach the override): takes
    // the given separators, or else those ReadSeparators finds.
    void InitSeparators(const std::optional<Rov::Uridodu::Separators>& given);

    // Works out the delimiters from the start of the input without
    // consuming any of it.
    virtual Rov::Uridodu::Separators ReadSeparators() = 0;

    // Drops the window and fills it with the next text; returns the number
    // of bytes it now holds, 0 at the end of the input.
    std::size_t ReadBuffer();

    // The text from the start of the input (after any byte-order mark) as
    // code points, up to `units` UTF-16 code units; a character that would
    // go past the limit is left out. Consumes nothing.
    std::u32string PeekText(std::size_t units) const;

private:
    std::size_t Append(std::size_t& keepFrom, std::size_t& searchFrom);
    std::size_t FindTerminator(std::size_t from) noexcept;
    std::string_view Cut(std::size_t start, std::size_t end);
    std::string_view Take(std::size_t start, std::size_t hit);
    std::optional<std::string_view> ReadSegmentSlow();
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
    std::size_t _scanEnd = 0;         // positions _scanMask holds (bit i: _scanStart + i)
    std::uint64_t _scanMask = 0;
    bool _skipLineBreaks = false;     // line breaks after the last terminator are still unread
};

}  // namespace Rov::Uridodu
