#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/FSet.h"
#include "formats/Failures.h"
#include "formats/IModelClient.h"
#include "formats/Separators.h"
#include "x12/ErrorSet.h"
#include "x12/MessageContext.h"
#include "x12/PlacedSegments.h"

namespace Rov::Uridodu {

// The parse state of one reader: its format set, where every segment was
// placed, the parse errors, and the candidate positions of the transaction
// set being read.
//
// How the read loop drives it, per input:
//   ParseSet payload;
//   payload.SetFormat(FSet::CreateInstance("X12"));
//   payload.SetModelClient(client);
//   for each non-empty segment (i = the reader's 0-based counter):
//     if tag is "ST": if (payload.IsParsing()) payload.AddError(i, 430);
//                     payload.StartParsing(context);   // may fetch and merge a template
//     auto ordinal = payload.Parse(i, text, tag, &separators);
//     if (!ordinal) continue;                          // error 102 already recorded
//     if tag is "SE": payload.StopParsing();
//     auto loopId = payload.GetParentLoopId(*ordinal); // no lookups for the segment just placed
//   failures caught around a segment: payload.AddError(i, code) / AddError(i, message, code)
//
// Parse is the per-segment hot path. The candidate positions are kept as a
// stack of indexes into a table compiled from the format set once per merge
// (tag, qualifier code lists, HL flag, the trigger of a loop, what may follow
// a match, the loop id of the matched position), so placing a segment costs a
// few comparisons, allocates nothing once the stack has grown to the
// template's depth, and raises nothing when a segment does not fit (that is
// error 102, recorded and returned as no position).
class ParseSet {
public:
    ParseSet();
    ~ParseSet();
    ParseSet(const ParseSet&) = delete;
    ParseSet& operator=(const ParseSet&) = delete;

    // --- fields -------------------------------------------------------------

    // The reader's format set; null until set.
    FSet* Format() noexcept { return _format.get(); }
    const FSet* Format() const noexcept { return _format.get(); }
    void SetFormat(std::unique_ptr<FSet> format);

    // Segment position -> template ordinal for every placed segment; null
    // until the first segment is placed or room is reserved for them.
    const PlacedSegments* Data() const noexcept { return _data ? &*_data : nullptr; }
    void SetData(std::optional<PlacedSegments> data);

    // The parse errors in the order recorded; absent until the first one.
    const std::optional<std::vector<ErrorSet>>& Errors() const noexcept { return _errors; }
    void SetErrors(std::optional<std::vector<ErrorSet>> errors) { _errors = std::move(errors); }

    void SetModelClient(std::shared_ptr<const IModelClient> client) { _modelClient = std::move(client); }

    // Whether placed segments are recorded in Data (on by default). Only the
    // validator reads them; a reader without one turns this off, which saves
    // memory and time in proportion to the input.
    void SetKeepData(bool keep) noexcept { _keepData = keep; }
    // Room for this many placed segments before the map first grows: a
    // reader that knows its input's size spares the copies of growing (the
    // room not filled costs address space, not memory).
    void ReserveData(std::size_t entries) {
        if (!_data) StartMap();
        _data->reserve(entries);
    }

    // The most errors kept is one more than this.
    static constexpr int32_t MaxErrors = 10000;

    // --- recording errors ----------------------------------------------------
    // index is the reader's 0-based counter; the stored position is index + 1.
    // Once 10001 errors are kept, later ones are dropped silently, except a
    // failure (501, 502), which ends the read and is always kept.

    // Segment form (error 102): with the segment's tag, no loop id.
    void AddError(std::string_view tag, int32_t index, int32_t code);
    // Catalogue message of the code (transaction-set, group, interchange codes).
    void AddError(int32_t index, int32_t code);
    // The failure's own text as message (201, 501, 502).
    void AddError(int32_t index, std::string message, int32_t code);

    // --- parsing --------------------------------------------------------------

    // At ST: makes sure the transaction set's template is in the format set
    // (asking the model client and merging the document when it is not) and
    // starts from its top-level positions. Fails with ArgumentNullError when
    // the format set or the client is missing, FormatNotFoundError when the
    // source has no document or the document holds no transaction set; the
    // source's own failures and those of reading the document pass through.
    void StartParsing(const MessageContext& context);
    // After SE (or when an envelope segment closes the transaction set).
    void StopParsing() noexcept { _path.clear(); }
    // A transaction set is open.
    bool IsParsing() const noexcept { return !_path.empty(); }

    // Places one segment (text without terminator, and its tag) read at the
    // reader's 0-based position index. Returns the ordinal it was placed at,
    // or nothing when no position fits (error 102 is then recorded and the
    // candidates stay as they were). Outside a transaction set only the
    // envelope segments ISA, TA1, GS, GE and IEA are placed. An envelope
    // segment inside a transaction set closes it and records error 202 at
    // the segment before it. A template that would place the segment at a
    // term of another kind than a segment (a loop whose first member is
    // marked an element or composite) fails the call: only segment terms
    // ever reach the writer and the validator.
    std::optional<int32_t> Parse(int32_t index, std::string_view segment, std::string_view tag,
                                 const Separators* separators) {
        int32_t ordinal = 0;
        if (Place(index, segment, tag, separators, ordinal)) return ordinal;
        return std::nullopt;
    }
    // The same, answering through `ordinal`: an optional returned from an
    // out-of-line call is put together in memory and read back whole,
    // which stalls on the partial stores once per segment.
    bool Place(int32_t index, std::string_view segment, std::string_view tag, const Separators* separators,
               int32_t& ordinal);

    // The loop id of a placed position, as FSet::GetParentLoopId gives it;
    // for the position Parse returned last it needs no lookup. The view lives
    // as long as the format set.
    std::optional<std::string_view> GetParentLoopId(int32_t ordinal) const {
        if (ordinal == _lastOrdinal && _lastLoopIdKnown) return _lastLoopId;
        return LookUpParentLoopId(ordinal);
    }

    // Records Data[index] = ordinal; an index placed before fails with
    // "Segment ordinal <ordinal> is duplicate.".
    void AddToMap(int32_t index, int32_t ordinal) {
        if (!_data) [[unlikely]]
            StartMap();
        _data->Add(index, ordinal);
    }

    // --- merging --------------------------------------------------------------

    // Merges a format set read from a document into Format(), filing its
    // first transaction-set entry under the template id. The incoming
    // ordinals are moved past those in use (by Format()->OrdinalIndex once a
    // template is held); existing ids and ordinals win over incoming ones.
    // The incoming balancing rules are prepared before anything changes: a
    // malformed rule fails the merge and leaves Format() as it was. The
    // relational syntax rules of the incoming definitions are read too
    // (SyntaxRules::Prepare); a malformed one does not fail the merge.
    void MergeFormat(std::unique_ptr<FSet> incoming, std::string_view templateId);

    // Adds the offset to every value, with 32-bit wrap-around.
    static void OffsetSeq(std::span<int32_t> values, int32_t offset) noexcept;

private:
    // Tags and codes are compared as integers: up to seven bytes, the first
    // in the lowest byte, and the length in the top byte.
    static constexpr uint64_t LongText = uint64_t{0xFE} << 56;  // a tag of eight bytes or more
    static constexpr uint64_t NoTag = uint64_t{0xFF} << 56;     // equals the key of no tag
    static constexpr uint64_t AnyTag = uint64_t{0xFD} << 56;    // see Slot::Filter
    static uint64_t TagKey(std::string_view tag) noexcept {
        auto byte = [&tag](std::size_t i) { return uint64_t{static_cast<unsigned char>(tag[i])} << (8 * i); };
        const uint64_t size = uint64_t{tag.size()} << 56;
        // Tags are two or three bytes: no loop for those.
        if (tag.size() == 2) return size | byte(0) | byte(1);
        if (tag.size() == 3) return size | byte(0) | byte(1) | byte(2);
        if (tag.size() > 7) return LongText;
        uint64_t key = size;
        for (std::size_t i = 0; i < tag.size(); ++i) key |= byte(i);
        return key;
    }
    // One way a candidate can match: the template segment to compare with,
    // the ordinal placed on a match, and the candidates pushed in front.
    struct Alternative {
        uint64_t TagKey = 0;        // the definition's tag packed by TagKey; NoTag when it has none
        std::string_view Tag;       // the definition's tag (into the format set)
        CodeList First;             // element 1 (HL03 for HL); compiled and kept by the format set
        CodeList Second;            // element 2
        int32_t Ordinal = 0;        // placed ordinal (a loop's trigger)
        uint32_t NextBegin = 0;     // into _next, last first
        uint32_t NextCount = 0;
        bool HasCodes = false;      // FC or SC set: qualifiers are read
        uint8_t Want = 0;           // the qualifiers compared (non-empty lists): none, any fit
        bool IsHL = false;
        bool LoopIdKnown = false;   // LoopId computed without failure
        std::optional<std::string_view> LoopId;
    };
    enum class SlotKind : uint8_t { Pending, Never, Compiled, Fallback };
    // One candidate position.
    struct Slot {
        int32_t Ordinal = 0;
        SlotKind Kind = SlotKind::Pending;
        uint32_t AltBegin = 0;  // into _alts
        uint32_t AltCount = 0;
        // The one tag key this candidate can match; "any" when it has several
        // alternatives or falls back to the format set; NoTag when it never
        // matches.
        uint64_t Filter = NoTag;
    };
    // The qualifiers of the segment being placed, cut on first need.
    struct SegmentQualifiers {
        bool IsHL = false;
        uint8_t Cut = 0;  // WantFirst | WantSecond: which ones are cut
        std::string_view First;
        std::string_view Second;
    };
    static constexpr uint8_t WantFirst = 1;
    static constexpr uint8_t WantSecond = 2;

    std::optional<std::string_view> LookUpParentLoopId(int32_t ordinal) const;
    uint32_t SlotOf(int32_t ordinal);
    void CompilePending();
    void CompileSlot(uint32_t slot);
    void ResetMatcher();
    // Whether the qualifiers of the segment fit the alternative's code lists;
    // the segment is longer than its tag.
    bool QualifiersFit(const Alternative& alt, std::string_view segment, const Separators* separators) {
        if (!separators || !separators->ComponentDataElement) throw ArgumentNullError("separators");
        if (alt.Want == 0) return true;
        if ((_qualifiers.Cut & alt.Want) != alt.Want || _qualifiers.IsHL != alt.IsHL)
            CutQualifiers(alt, segment, *separators);
        return Fits(alt.First, _qualifiers.First) && Fits(alt.Second, _qualifiers.Second);
    }
    // Cuts what the alternative compares (and what was cut before) into _qualifiers.
    void CutQualifiers(const Alternative& alt, std::string_view segment, const Separators& separators);
    static bool Fits(const CodeList& list, std::string_view value) noexcept {
        return value.empty() || list.Empty() || list.Contains(value);
    }
    [[gnu::noinline]] void EncodeDelimiters(const Separators& separators);
    // Fails unless the ordinal names a segment term.
    [[gnu::noinline]] void RequireSegmentTerm(int32_t ordinal, std::string_view tag) const;
    // Inline into Place: it runs once per segment.
    [[gnu::always_inline]] inline void Placed(int32_t index, int32_t ordinal, const Alternative* alt);
    void StartMap();
    void Append(ErrorSet error);

    std::unique_ptr<FSet> _format;
    std::shared_ptr<const IModelClient> _modelClient;
    std::optional<PlacedSegments> _data;
    bool _keepData = true;
    std::optional<std::vector<ErrorSet>> _errors;

    // The candidates, front of the path at the back of the vector, so that
    // dropping the first entries and pushing new ones in front are both
    // cheap and reuse the capacity.
    std::vector<uint32_t> _path;

    // The compiled candidates; rebuilt lazily after every change of the
    // format set (a merge only adds entries, but may add a code list or a
    // definition that a compiled candidate lacked).
    std::vector<Slot> _slots;
    std::vector<Alternative> _alts;
    std::vector<uint32_t> _next;
    std::unordered_map<int32_t, uint32_t> _slotIndex;
    std::vector<uint32_t> _pending;

    // The delimiters qualifiers were last cut at, encoded.
    char32_t _elementPoint = 0;
    char32_t _componentPoint = 0;
    Utf8Char _element;
    Utf8Char _component;

    // The template StartParsing opened last and its top-level candidates
    // (front at the back), so that a run of transaction sets of one type
    // costs no lookups at ST. Dropped with the compiled candidates.
    MessageContext _startContext;
    std::vector<uint32_t> _startPath;
    bool _startKnown = false;

    // The qualifiers of the segment Parse is placing.
    SegmentQualifiers _qualifiers;

    // The position Parse placed last and its loop id.
    int32_t _lastOrdinal = 0;
    bool _lastLoopIdKnown = false;
    std::optional<std::string_view> _lastLoopId;
};

}  // namespace Rov::Uridodu
