#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/Separators.h"
#include "x12/ByteBuffer.h"
#include "x12/JsonOutput.h"
#include "x12/SegmentElements.h"
#include "x12/Splitter.h"

namespace Rov::Uridodu {

class FSet;

// Writes the placed segments of a reader as the parsed-interchange JSON: an
// array of interchanges, each with its groups, each group with its
// transaction sets, each transaction set nested the way its template nests
// loops, any-order groups, segments, composites and repetitions.
//
// Objects are closed lazily: a segment's object stays open until the next
// segment shows where it belongs. At each template level at most one object
// and one array are open; the level records say which term owns them.
//
// With a split rule, each transaction set (rule "ST") or each occurrence of
// the split loop is written into a buffer of its own and published in Json
// once its object has closed. Whatever is still unfinished at End is kept in
// its place in the final document, so every segment written reaches either a
// part or the document.
class JWriter {
public:
    JWriter(std::optional<Separators> separators, std::optional<Splitter> splitter);
    ~JWriter();
    JWriter(const JWriter&) = delete;
    JWriter& operator=(const JWriter&) = delete;

    // The delimiters of the interchange whose ISA comes next: its segments
    // are cut with them and its object's delimiter members hold them.
    void SetSeparators(const Separators& separators);
    // Writes the opening bracket of the document.
    void Begin();
    // Writes one placed segment. `id` is the transaction set's template id,
    // given with its ST and absent otherwise.
    void WriteX12(std::string_view segment, int32_t ordinal, const FSet* format,
                  const std::optional<std::string_view>& parentLoopId, const std::optional<std::string_view>& id);
    // Closes everything still open and publishes the document. Later calls
    // do nothing.
    void End();
    // The bytes published last: the document after End, a finished part
    // right after the segment that finished it, empty otherwise.
    std::string_view Json() const noexcept { return _json; }
    // From now on each segment's elements are kept as its fields are
    // written, for TakeElements.
    void KeepElements() noexcept;
    // The elements of the segment written last, when its fields were cut to
    // the end with a one-byte separator in a segment of at most
    // JsonOutput::kLongText bytes (otherwise none); a second call answers
    // none.
    SegmentElements TakeElements() noexcept {
        const SegmentElements elements = _kept;
        _kept.Text = nullptr;
        return elements;
    }
    // The buffer being written: the document's, or the open part's.
    const ByteBuffer& Output() const noexcept { return *_writer.Target(); }
    void Dispose() noexcept;

private:
    // What the writer needs of one template term, looked up and escaped once
    // per reader and reused for every segment placed at that ordinal.
    struct TermInfo;
    enum class Envelope : uint8_t { None, ISA, GS, GE, IEA, ST, SE, TA1 };
    enum class PartKind : uint8_t { None, Message, Loop };

    struct Level {
        int32_t object = 0;  // ordinal of the term whose object is open here
        int32_t array = 0;   // the same for an open array
        uint64_t identity = 0;  // counts the objects opened here: tells this one from earlier ones
        bool hasObject = false;
        bool hasArray = false;
        bool hasMembers = false;       // an any-order group occurrence is open here
        std::vector<int32_t> members;  // its members, in order of first arrival
    };

    // A delimiter as UTF-8, cut at with memchr when it is one byte.
    struct Cutter {
        std::string bytes;
        std::size_t Find(std::string_view text, std::size_t from) const noexcept;
    };

    const TermInfo& Info(int32_t ordinal);
    const TermInfo& InfoSlow(int32_t ordinal);
    std::unique_ptr<TermInfo> Describe(int32_t ordinal);
    void DescribeSegment(TermInfo& term, int32_t ordinal);
    void NameChildrenApart(TermInfo& owner);

    void WriteSegment(const TermInfo& term, std::string_view text, int step);
    void AddTerm(const TermInfo& term, int step);
    void AddAll(const TermInfo& group, const TermInfo& member);
    bool Close(const TermInfo& term);
    inline void CloseDownTo(std::size_t lowest);
    inline void CloseObjectAt(std::size_t level);
    void OpenNamed(const TermInfo& term, int step);
    void OpenAs(const TermInfo& term, int step, std::string_view name);
    inline bool ClaimName(const TermInfo& term);
    std::string_view MemberName(const TermInfo& term);
    // The record of a member name in objects of the given level (-1: the
    // transaction object).
    struct NameSlot;
    NameSlot& NameSlotFor(std::string_view encodedName, int32_t holderLevel);
    void OpenAnonymous(const TermInfo& term, int step);
    // Levels from `level` down may hold something open now.
    void Opened(int32_t level) noexcept;
    Level& At(int32_t level);

    void WriteElements(const TermInfo& segment, std::string_view text);
    template <bool Keep>
    void WriteFields(const TermInfo& segment, std::string_view text, std::size_t cut);
    [[gnu::noinline]] void WriteFieldsApart(const TermInfo& segment, std::string_view text, std::size_t cut);
    inline void WriteField(const TermInfo& segment, const TermInfo& element, std::string_view value);
    void WriteElement(const TermInfo& element, std::string_view value);
    void WriteComposite(const TermInfo& composite, std::string_view value);
    void WriteComponents(const TermInfo& composite, std::string_view value);
    // Writes `name` and an array with one item per non-empty repetition of `value`.
    template <class WriteItem>
    void WriteRepetitions(std::string_view name, std::string_view value, WriteItem&& writeItem);
    void WriteEnvelopeSegment(std::string_view name, const TermInfo& term, std::string_view text);

    void EnsureInterchange();
    void EnsureGroupsArray();
    void EnsureGroup();
    void EnsureMessage();
    void OpenMessage();
    void ResetMessage();
    void ResetGroup();
    void ResetEnvelope();
    void ResetAll();

    void StartSplit(PartKind kind, int32_t level);
    void EndSplit();
    void Publish();
    void FoldPart();

    std::optional<Separators> _separators;
    std::optional<Splitter> _splitter;
    bool _splitAtST = false;
    Cutter _elementCutter;
    bool _keepElements = false;  // WriteFields keeps the elements for TakeElements
    SegmentElements _kept;
    std::vector<const char*> _keptBounds;
    std::size_t _keptRoom = 0;  // _keptBounds.size(), one load to test per segment
    Cutter _componentCutter;
    Cutter _repetitionCutter;
    bool _hasComponent = false;
    bool _hasRepetition = false;
    std::string _segmentDelimiter;      // escaped, for the interchange object
    std::string _dataElementDelimiter;

    JsonOutput _writer;
    ByteBuffer _mainBuffer;
    ByteBuffer _partBuffer;
    ByteBuffer _published;
    std::string_view _json;

    const FSet* _format = nullptr;
    std::vector<std::unique_ptr<TermInfo>> _terms;  // by ordinal
    std::unordered_map<int32_t, std::unique_ptr<TermInfo>> _sparseTerms;  // ordinals too large for _terms
    std::vector<Level> _levels;                     // by template level

    // Member names of the objects that hold template terms, so that none
    // repeats in one object: per name and holding level, the identity of the
    // object at that level that took it last. The records stay where they
    // are, so a term keeps a pointer to its own.
    struct NameSlot {
        uint64_t taken = 0;
        uint64_t renamedIn = 0;  // the object where the name was last renamed,
        uint32_t nextSuffix = 2; // and the suffix to try next there
    };
    std::unordered_map<std::string, NameSlot> _nameSlots;
    NameSlot* _modelSlot = nullptr;
    uint64_t _messageIdentity = 0;  // counts the transaction objects opened
    std::string _renamed;
    std::size_t _openLevels = 0;  // levels at and above this index hold nothing open

    // The "Model" member of the current transaction set, ready to copy,
    // and the template id it was made for.
    std::string _modelMember = "\"Model\":null";
    std::string _modelId;
    bool _modelKnown = false;
    bool _inMessage = false;
    bool _inGroup = false;
    bool _inInterchange = false;
    bool _groupsOpen = false;
    bool _interchangeTA1 = false;  // the open interchange has its "TA1" member

    bool _partOpen = false;
    PartKind _partKind = PartKind::None;
    int32_t _partLevel = 0;
    bool _mainComma = false;  // the main buffer's comma state while a part is written
    bool _ended = false;
};

}  // namespace Rov::Uridodu
