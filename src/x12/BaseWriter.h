#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/JsonReader.h"
#include "formats/Separators.h"
#include "x12/ByteBuffer.h"

namespace Rov::Uridodu {

// Turns a parsed-interchange JSON document back into X12 text, one segment
// per Write. Nothing of the document is kept but the reader's place in it:
// each segment is rebuilt from member names alone. A member whose name (up
// to its first "_") has at most three characters is a segment; inside it the
// number after the first "_" of a name is the element or component position,
// and gaps in the positions become empty elements or components. Arrays of
// strings and of composites are repetitions.
//
// The caller's bytes are read in place (a leading UTF-8 byte-order mark is
// passed over); they must outlive the writer. The reader pauses between any
// two tokens, so a merge writes one segment per call without holding more
// than the open segment.
//
// Each interchange object is written with its own delimiters: its
// "SegmentDelimiter" and "DataElementDelimiter" members and its ISA's
// elements 11 (repetition, used only when ISA12 is above 00401 and ISA11 is
// no letter or digit, as the reader of the X12 side decides), 12 and 16
// (component), taken by their positions. A value that holds a delimiter in
// use, which would change the segment's structure when read back, fails the
// write instead.
//
// A failure ends the write for good: every later Write repeats it.
class BaseWriter {
public:
    // The largest element or component position X12 allows; a larger (or a
    // negative) one would only make the writer pad with separators.
    static constexpr int32_t MaxPosition = 99;

    explicit BaseWriter(std::string_view json);
    virtual ~BaseWriter();
    BaseWriter(const BaseWriter&) = delete;
    BaseWriter& operator=(const BaseWriter&) = delete;

    // Takes the given delimiters, else finds them with ReadSeparators. Run
    // once, right after construction (a constructor cannot reach the
    // override).
    void InitSeparators(const std::optional<Separators>& given = std::nullopt);

    // Builds the next segment into Segment; false at the end of the document.
    bool Write();
    // The segment built by the last Write that answered true, ending with its
    // terminator, leading white space removed; empty after it answered false.
    std::string_view Segment() const noexcept { return _segment.View(); }
    // Whether any segment has been completed so far.
    bool WroteSegment() const noexcept { return _wroteSegment; }
    // Every remaining segment in document order, each followed by postfix.
    std::string WriteToEnd(std::string_view postfix);
    // The same, appended to out.
    void WriteToEnd(std::string_view postfix, ByteBuffer& out);

    const Rov::Uridodu::Separators& Separators() const noexcept { return _separators; }
    void SetSeparators(const Rov::Uridodu::Separators& separators);

    // The delimiters of an interchange from its head: the segment terminator
    // and data element separator (one character each) and ISA11, ISA12 and
    // ISA16 as texts (absent when the ISA lacks them). Fails with "Invalid
    // repetition separator" or "Invalid component separator" when ISA11 or
    // ISA16 is absent or not one character, "Invalid element separator" for
    // a data element separator of code 0.
    static Rov::Uridodu::Separators MakeSeparators(char32_t segment, char32_t dataElement,
                                                   std::optional<std::string_view> isa11,
                                                   std::optional<std::string_view> isa12,
                                                   std::optional<std::string_view> isa16);
    // The one character of a delimiter text, or nothing when it holds none
    // or more than one (a character outside the Basic Multilingual Plane
    // counts two).
    static std::optional<char32_t> SingleCharacter(std::string_view text) noexcept;

protected:
    virtual Rov::Uridodu::Separators ReadSeparators() = 0;
    // The document without a leading byte-order mark.
    std::string_view Input() const noexcept { return _input; }

private:
    bool WriteSegment(ByteBuffer& out);
    void OnName(int depth, ByteBuffer& out);
    void OnStartObject(int depth, ByteBuffer& out);
    bool OnEndObject(int depth, ByteBuffer& out);
    void OnString(int depth, ByteBuffer& out);
    void OnHeadValue(int depth);
    void EndInterchangeHeader();
    bool HoldsDelimiter(std::string_view text) const noexcept;
    void AppendValue(std::string_view value, ByteBuffer& out);
    std::string_view Name() const noexcept { return _nameCopied ? std::string_view(_nameCopy) : _name; }
    [[noreturn]] void Remember();

    std::string_view _input;
    JsonReader _reader;
    ByteBuffer _segment;
    std::optional<std::string> _failure;
    bool _wroteSegment = false;

    Rov::Uridodu::Separators _separators;
    Utf8Char _terminator;
    Utf8Char _element;
    Utf8Char _component;
    Utf8Char _repetition;
    bool _hasComponent = false;
    bool _hasRepetition = false;
    // First bytes of the delimiters in use: a value byte marked here may
    // start a delimiter.
    std::array<bool, 256> _delimiterStart{};
    // With one-byte delimiters none of which is NUL, each of the four repeated
    // over eight bytes, so that a value is checked a word at a time.
    bool _wordCheck = false;
    uint64_t _delimiterWords[4] = {};

    // The tag of the last member name outside a segment (at most three
    // characters, so twelve bytes), when it named one.
    char _tag[12] = {};
    uint8_t _tagSize = 0;
    bool _hasTag = false;
    bool _tagChecked = false;  // _tag holds no delimiter of the current set
    // The last member name: a view into the input, or a copy when escapes
    // were decoded (the reader reuses its decoding buffer).
    std::string_view _name;
    std::string _nameCopy;
    bool _nameCopied = false;

    int _segmentDepth = 0;
    int _compositeDepth = 0;
    bool _separatorWritten = false;
    int _valuesSinceName = 0;  // strings written since the last element or component name
    // Last position written at each depth, inside the open segment; depths
    // above _positionsTop hold 0.
    std::array<int32_t, JsonReader::MaxDepth + 2> _positions{};
    int _positionsTop = 0;
    int32_t _elementPosition = 0;  // position of the segment's current element

    // Depth of the members of an interchange object: 2 under a root array,
    // 1 when the root is the interchange object; 0 before the first token.
    int _headDepth = 0;
    // The ISA of an interchange object is open: its elements 11, 12 and 16
    // are taken as they pass.
    bool _inHeader = false;
    std::optional<std::string> _isa11;
    std::optional<std::string> _isa12;
    std::optional<std::string> _isa16;
};

}  // namespace Rov::Uridodu
