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
// envelope segments ISA, GS, ST, SE, GE and IEA, whose values are never
// read as repetitions, only the first two. So does a member whose
// position does not follow the one before it (values are written in
// document order, so it would land elsewhere).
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
// A tag holding a control character (U+0000-U+001F, U+007F-U+009F) or white
// space fails: a reader trims white space before a tag and keeps the rest
// as it stands, so such a tag reads back as another one, or none. So does a
// segment whose text ends in CR or LF, which a reader trims before the
// terminator (a line break inside the text reads back as it is).
//
// The envelope segments stand where a reader of the X12 puts them in its
// JSON, which it builds from the order of the segments alone: ISA and IEA
// are members of an interchange object, GS and GE of a group object (an
// item of "Groups"), ST and SE of a transaction object (an item of
// "Transactions"), a TA1 right after its ISA is a member of the
// interchange object and any other one an object of its own in "Groups" or
// "Transactions". The writer follows what that reader has open as the
// segments go out, and fails a segment that would read back elsewhere:
// one in another object than the one the reader continues, a header that
// does not start a fresh object, anything after a trailer in its object,
// an object of those levels holding no segment. It fails what the reader
// refuses, too: ST, or any envelope segment but SE, while a transaction
// set lacks its SE (a set left open at the end of the document is a cut
// input, and is written); SE or a body segment outside any transaction
// set; an ST the reader cannot identify, by its own test (element 1 empty
// or missing, element 2 missing, no version in element 3 or else element 8
// of the last GS); an element past those the reader keeps of ISA (16), GS
// (8), TA1 (5), GE and IEA (2); and a segment of an interchange object
// whose delimiters differ from those of the last ISA, without an ISA of its
// own to declare them. Tags are classed as the reader classes them: ST, SE
// and GS in any letter case are those segments, and, as the reader places
// them only in capitals, one in other letters fails wherever it stands.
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
// and the member's own value, wherever it stands, is passed over. A GE or
// IEA without its header counts what was written since the last envelope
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
    // The segment built by the last Write that answered true, from its tag
    // (which holds no white space) to its terminator; empty after it
    // answered false.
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
    // the first "_").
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
    static int32_t ElementsKept(EnvelopeRole role) noexcept;

    bool WriteSegment(ByteBuffer& out);
    // Sets _passOver when the member's value is to be passed over unwritten.
    void OnName(int depth, ByteBuffer& out);
    void CountEnvelopeSegment(ByteBuffer& out);
    void WriteCount(int64_t count, ByteBuffer& out);
    void OnStartObject(int depth, ByteBuffer& out);
    // Once per segment: inlined into WriteSegment.
    [[gnu::always_inline]] inline bool OnEndObject(int depth, ByteBuffer& out);
    void OnString(int depth, ByteBuffer& out);
    void OnScalar(int depth, JsonTokenType type);
    void OnStartArray(int depth);
    void OnNull(int depth);
    [[gnu::noinline]] void OnHeaderValue(std::string_view value);
    void OnValueOutsideSegment(int depth, std::optional<std::string_view> text, const char* what);
    void EndInterchangeHeader(const ByteBuffer& out);
    // An envelope segment whose tag was just written: where a reader puts
    // it, its counts, its delimiters.
    [[gnu::noinline]] void OnEnvelopeSegment(EnvelopeRole role, int depth, ByteBuffer& out);
    void PlaceEnvelopeSegment(EnvelopeRole role, int memberDepth);
    [[gnu::noinline]] void EndEnvelopeSegment(const ByteBuffer& out);
    [[noreturn]] void RefuseBodySegment() const;
    // Fails when the tag in _tag holds a delimiter of the set in force, a
    // control character (U+0000-U+001F, U+007F-U+009F) or white space: a
    // reader cuts the first, and trims or keeps the others, which no tag
    // holds. Runs whenever the tag changes, so for most segments: a tag of
    // up to eight bytes is told in one word.
    inline void CheckTag() const;
    [[gnu::noinline]] void CheckTagSlowly(std::string_view tag) const;
    // Fails for a segment whose text ends in CR or LF (lineBreak), naming
    // the last member.
    [[noreturn]] void RefuseLineBreakAtEnd(char lineBreak) const;
    [[noreturn]] void RefuseSegment(const std::string& cause) const;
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

    // The three levels of containers a reader of the X12 makes: interchange
    // objects (depth _headDepth - 1), group objects (+ 1) and transaction
    // objects (+ 3; a TA1 object among the transaction sets stands there
    // too). Each container object opened outside a segment at one of those
    // depths gets an identity.
    static constexpr int kLevels = 3;
    static constexpr uint64_t kNoObject = ~uint64_t{0};
    int LevelAt(int depth) const noexcept {
        const int step = depth - _headDepth + 1;
        return step >= 0 && step <= 4 && (step & 1) == 0 ? step / 2 : -1;
    }
    // A container object opens or closes at depth, outside any segment;
    // those of the three levels are followed.
    void OpenContainer(int depth) {
        if (const int level = LevelAt(depth); level >= 0) [[unlikely]]
            OpenLevelObject(depth, level);
    }
    void CloseContainer(int depth) {
        if (const int level = LevelAt(depth); level >= 0) [[unlikely]]
            CloseLevelObject(depth, level);
    }
    [[gnu::noinline]] void OpenLevelObject(int depth, int level);
    [[gnu::noinline]] void CloseLevelObject(int depth, int level);
    [[noreturn]] void RefuseEmptyContainer(int depth, int level) const;
    // The reader's container at the level goes on in the object the segment
    // stands in; or a new one starts, in an object no segment claimed yet;
    // or either, as the reader has one open or not.
    void ContinueLevel(int level) const {
        if (_openObject[level] != _readerObject[level]) [[unlikely]]
            RefuseLevel(level, false);
    }
    void StartLevel(int level) {
        if (_openObject[level] == _claimedObject[level]) [[unlikely]]
            RefuseLevel(level, true);
        _claimedObject[level] = _readerObject[level] = _openObject[level];
    }
    void EnterLevel(int level);
    void EnterGroup();
    void RequireDepth(int memberDepth, int level) const {
        if (memberDepth != _headDepth + 2 * level) [[unlikely]]
            RefuseDepth(level);
    }
    [[noreturn]] void RefuseLevel(int level, bool start) const;
    [[noreturn]] void RefuseDepth(int level) const;

    // The members whose values outside a segment are passed over, unwritten
    // (those of an interchange object set its delimiters).
    static constexpr std::string_view kModel = "Model";
    static constexpr std::string_view kSegmentDelimiter = "SegmentDelimiter";
    static constexpr std::string_view kDataElementDelimiter = "DataElementDelimiter";
    static bool PassedOver(std::string_view name) noexcept {
        return name == kModel || name == kSegmentDelimiter || name == kDataElementDelimiter;
    }
    // The member name of the array an item at depth stands in.
    std::string_view ArrayName(int depth) const noexcept;
    [[noreturn]] void RefuseItem(int depth, const char* what) const;
    void AppendValue(std::string_view value, const Delimiters& set, ByteBuffer& out);
    // Whether the container opened at depth is an array.
    bool ArrayAt(int depth) const noexcept {
        return depth >= 0 && depth < 64 && ((_arrays >> depth) & 1) != 0;
    }
    std::string_view Name() const noexcept { return _nameCopied ? std::string_view(_nameCopy) : _name; }
    // The member name, kept past the next one: a view into the input, or,
    // when it held escapes (the reader reuses its decoding buffer), a view
    // of `copy`, which takes it.
    std::string_view KeptName(std::string& copy) {
        if (!_nameCopied) [[likely]]
            return _name;
        copy = _nameCopy;
        return copy;
    }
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

    // The envelope as a reader of the written X12 sees it. Per level: the
    // object open at its depth (0: none), the last object a segment claimed
    // for the reader's container there, and the object holding the
    // container the reader has open (kNoObject: none). A body segment
    // continues the open transaction set exactly when the object open at
    // level 2 is the one holding it, so it pays one compare.
    uint64_t _objectsOpened = 0;
    std::array<uint64_t, kLevels> _openObject{};
    std::array<uint64_t, kLevels> _claimedObject{};
    std::array<uint64_t, kLevels> _readerObject{kNoObject, kNoObject, kNoObject};
    // The names of level objects that are members' values (not array items),
    // for a failure's message.
    std::array<std::string, kLevels> _levelNames;
    // The reader's interchange has its "Groups" open; it holds its "TA1".
    bool _groupsOpen = false;
    bool _interchangeAck = false;
    // Element 8 of the last GS written, when it has one: the version of the
    // next ST without element 3, wherever that stands.
    bool _groupVersionKnown = false;
    std::string _groupVersion;
    // The terminator and element separator of the last ISA written, and
    // whether those in force differ (an interchange object declared others
    // and no ISA followed yet).
    char32_t _isaTerminator = 0;
    char32_t _isaElement = 0;
    bool _undeclaredDelimiters = true;
    // An envelope segment is open: where it starts in the output (a reader
    // looks for the ISA's delimiters only within its header window), and
    // its member's name (a view into the input, or a copy).
    bool _inEnvelope = false;
    std::size_t _envelopeStart = 0;
    std::string_view _envelopeName;
    std::string _envelopeNameCopy;
};

}  // namespace Rov::Uridodu
