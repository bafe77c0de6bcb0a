#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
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
// (component), taken by their positions; any one character is a delimiter,
// as it is to the reader. A value that holds a delimiter where reading the
// X12 back would cut it fails the write instead: the terminator or the
// element separator anywhere, the repetition separator anywhere (a
// validating read takes it for one more repetition), the component
// separator inside a composite (a simple element may hold it); inside the
// envelope segments GS, ST, SE, GE and IEA, whose values are never read as
// repetitions, only the first two. So does a member whose position does not
// follow the one before it (values are written in document order, so it
// would land elsewhere).
//
// A value's text is a JSON string; null leaves its position empty. A
// number, true or false inside a segment, an object or array where a
// component's text belongs, and any scalar outside a segment but the
// passed-over members fail the write: written as nothing, the value would
// be lost without a word. So do an item of an array outside a segment
// (interchanges, groups, transaction sets, loops, runs of segments) that is
// no object, and an object or array under a passed-over member ("Model",
// the delimiter members), whose segments a reader would find where none
// belongs. An object in an ISA element fails too: the ISA has no composites,
// and no component separator is in force inside it.
//
// Delimiters are refused where the X12 reader refuses them: a letter or
// decimal digit as the terminator, the element or the component separator;
// a line break as the element or component separator or in an ISA value;
// an ISA longer than the reader's header window. The ISA is one object of
// strings: "ISA" with any other value, and an array in an ISA element,
// fail.
//
// Every value is written as the document holds it, except the counts of
// the envelope trailers, which are the writer's own: SE01 is the number of
// segments from ST to SE inclusive, GE01 the number of transaction sets (ST)
// in the group, IEA01 the number of functional groups (GS) in the
// interchange, all counted by tag as the segments are written. A host that
// edits the JSON (drops a transaction set, adds a segment) so still gets X12
// whose counts a receiver accepts, and a document whose counts were true
// gives the same bytes as a plain copy would. The count stands in element 1
// even when the trailer object lacks that member (the count is mandatory),
// and the member's own value, wherever it stands, is passed over. A trailer
// without its header counts what was written since the last envelope
// segment that opens or closes its level (the container a reader of that
// X12 gathers); TA1 segments count for nothing.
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
    // The same, appended to out; fails (std::length_error) as soon as out
    // would hold more than maxSize bytes, before it grows past them.
    void WriteToEnd(std::string_view postfix, ByteBuffer& out,
                    std::size_t maxSize = static_cast<std::size_t>(-1));

    const Rov::Uridodu::Separators& Separators() const noexcept { return _separators; }
    void SetSeparators(const Rov::Uridodu::Separators& separators);

    // The delimiters of an interchange from its head: the segment terminator
    // and data element separator (one character each) and ISA11, ISA12 and
    // ISA16 as texts (absent when the ISA lacks them; isa16Name is the name
    // of ISA16's member, for a failure's message). Fails with "Invalid
    // repetition separator" or "Invalid component separator" when ISA11 or
    // ISA16 is absent or not one character, "Invalid element separator" for
    // a data element separator of code 0, and as CheckDelimiter does for a
    // component separator no reader takes.
    static Rov::Uridodu::Separators MakeSeparators(char32_t segment, char32_t dataElement,
                                                   std::optional<std::string_view> isa11,
                                                   std::optional<std::string_view> isa12,
                                                   std::optional<std::string_view> isa16,
                                                   std::string_view isa16Name = "ISA16");

    // The delimiters an interchange declares, as the X12 reader tells them.
    enum class Delimiter : uint8_t { Terminator, Element, Component };
    // Fails, the message starting with `refusal` ("Invalid SegmentDelimiter",
    // say), when the reader of the X12 refuses c as that delimiter: a letter
    // or decimal digit is none, and the element and component separators,
    // which stand inside the ISA, are no line break (a reader refuses an ISA
    // that holds one).
    static void CheckDelimiter(char32_t c, Delimiter kind, std::string_view refusal);
    // The one character of a delimiter text, or nothing when it holds none
    // or more than one. Any character the X12 reader takes as a delimiter
    // is one here, outside the Basic Multilingual Plane too.
    static std::optional<char32_t> SingleCharacter(std::string_view text) noexcept;

protected:
    virtual Rov::Uridodu::Separators ReadSeparators() = 0;
    // The document without a leading byte-order mark.
    std::string_view Input() const noexcept { return _input; }

    // Whether a member of that name is an interchange's ISA (its tag, up to
    // the first "_" and without leading white space).
    static bool NamesInterchangeHeader(std::string_view name) noexcept;
    // "a number", "an array", ...: a JSON value of that kind, for a
    // failure's message.
    static const char* KindOf(JsonTokenType type) noexcept;
    // Fails with "Invalid value of " + name + ": " + what + " where an
    // object belongs" (the ISA) or "... where text belongs" (a value).
    [[noreturn]] static void RefuseValue(std::string_view name, const char* what, bool object = false);

private:
    // The part a segment plays in the envelope, known from its tag.
    enum class EnvelopeRole : uint8_t { None, Interchange, InterchangeEnd, Group, GroupEnd, Set, SetEnd, Ack };
    static inline EnvelopeRole RoleOf(std::string_view tag) noexcept;
    static EnvelopeRole EnvelopeRoleOf(std::string_view tag) noexcept;

    bool WriteSegment(ByteBuffer& out);
    // Sets _passOver when the member's value is to be passed over unwritten.
    void OnName(int depth, ByteBuffer& out);
    void CountEnvelopeSegment(ByteBuffer& out);
    void WriteCount(int64_t count, ByteBuffer& out);
    void OnStartObject(int depth, ByteBuffer& out);
    bool OnEndObject(int depth, ByteBuffer& out);
    void OnString(int depth, ByteBuffer& out);
    void OnScalar(int depth, JsonTokenType type);
    void OnStartArray(int depth);
    void OnNull(int depth);
    [[gnu::noinline]] void OnHeaderValue(std::string_view value);
    void OnValueOutsideSegment(int depth, std::optional<std::string_view> text, const char* what);
    void EndInterchangeHeader(const ByteBuffer& out);
    // Fails when the member just named is an ISA: its value, `what`, is no
    // object.
    void RefuseNonObjectHeader(const char* what) const {
        // The tag of an ISA has no room for white space before it.
        if (_hasTag && _tagSize == 3 && _tag[0] == 'I' && _tag[1] == 'S' && _tag[2] == 'A') [[unlikely]]
            RefuseValue(Name(), what, true);
    }

    // The delimiters one kind of text is checked against.
    struct Delimiters {
        // First bytes of the delimiters: a text byte marked here may start one.
        std::array<bool, 256> start{};
        // With one-byte delimiters none of which is NUL, each repeated over
        // eight bytes, so that a text is checked a word at a time; unused
        // words repeat the first.
        bool wordCheck = false;
        uint64_t words[4] = {};
        const Utf8Char* members[4] = {};
        int count = 0;
    };
    void MakeDelimiters(Delimiters& set, std::initializer_list<const Utf8Char*> members) noexcept;
    // The delimiter of the set that text holds, or null.
    const Utf8Char* FindDelimiter(std::string_view text, const Delimiters& set) const noexcept;
    // "the component separator ':' (U+003A)", for a failure's message.
    std::string NameOf(const Utf8Char& delimiter) const;
    // " ':' (U+003A)": the character itself only where a log line shows it
    // as it is, its code always.
    static std::string Shown(char32_t c);
    // Where an object or array stands outside any segment: an item of an
    // array (interchanges, groups, transaction sets, loops, segments) must
    // be an object (one opens a segment or a container, either way its
    // own); a member's value must not stand under a name whose value is
    // passed over, or a reader would find its segments where none belongs,
    // uncounted by the trailers.
    void OnContainerOutsideSegment(int depth, bool array) {
        if (ArrayAt(depth - 1)) {
            if (array) RefuseItem(depth, "an array");
        } else if (depth >= 1 && PassedOver(Name())) [[unlikely]] {
            RefuseContainerUnder(Name(), array);
        }
    }
    [[noreturn]] static void RefuseContainerUnder(std::string_view name, bool array);

    // The members whose values outside a segment are passed over, unwritten
    // (those of an interchange object set its delimiters).
    static constexpr std::string_view kModel = "Model";
    static constexpr std::string_view kSegmentDelimiter = "SegmentDelimiter";
    static constexpr std::string_view kDataElementDelimiter = "DataElementDelimiter";
    static bool PassedOver(std::string_view name) noexcept {
        return name == kModel || name == kSegmentDelimiter || name == kDataElementDelimiter;
    }
    [[noreturn]] void RefuseItem(int depth, const char* what) const;
    void AppendValue(std::string_view value, const Delimiters& set, ByteBuffer& out);
    // Whether the container opened at depth is an array.
    bool ArrayAt(int depth) const noexcept {
        return depth >= 0 && depth < 64 && ((_arrays >> depth) & 1) != 0;
    }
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
    // What reading the X12 back cuts a text at: a simple element's value at
    // the terminator, the element separator and (a validating read) the
    // repetition separator; a component's, and a tag, also at the component
    // separator. The values of the envelope segments after ISA (GS, ST, SE,
    // GE, IEA) are read as they stand, never as repetitions.
    Delimiters _elementDelimiters;
    Delimiters _allDelimiters;
    Delimiters _envelopeDelimiters;
    // The set of the open segment's simple elements.
    const Delimiters* _valueDelimiters = &_elementDelimiters;
    // Bit d: the container opened at depth d is an array (depths past 63,
    // which the reader refuses, are never marked).
    uint64_t _arrays = 0;
    // The member names of the arrays open outside any segment, by depth,
    // for a refused item's message (the root array has none).
    std::array<std::string_view, 64> _arrayNames;
    std::array<std::string, 64> _arrayNameCopies;

    // The tag of the last member name outside a segment (at most three
    // characters, so twelve bytes), when it named one.
    char _tag[12] = {};
    uint8_t _tagSize = 0;
    bool _hasTag = false;
    // _tag holds no delimiter of the current set, and _tagRole is its role.
    bool _tagChecked = false;
    EnvelopeRole _tagRole = EnvelopeRole::None;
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

    // What the trailers count, as written so far: groups of the open
    // interchange, transaction sets of the open group, segments of the open
    // transaction set (its ST included).
    int64_t _groups = 0;
    int64_t _sets = 0;
    int64_t _segments = 0;
    // The open segment is SE, GE or IEA: its element 1, the count, has been
    // written with the tag, so the document's own member 1 is passed over.
    bool _countTrailer = false;
    // The member just named is the trailer's count: its value is passed over
    // (skipped whole after its name, or dropped by OnString when the reader
    // took name and value in one step).
    bool _passOver = false;

    // Depth of the members of an interchange object: 2 under a root array,
    // 1 when the root is the interchange object; 0 before the first token.
    int _headDepth = 0;
    // The ISA of an interchange object is open: its elements 11, 12 and 16
    // are taken as they pass.
    bool _inHeader = false;
    std::optional<std::string> _isa11;
    std::optional<std::string> _isa12;
    std::optional<std::string> _isa16;
    std::string _isa16Name;
    // Where the open ISA starts in the output: a reader looks for its
    // delimiters only within the first kHeaderWindow characters.
    std::size_t _headerStart = 0;
};

}  // namespace Rov::Uridodu
