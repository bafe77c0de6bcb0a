#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/ElementCutter.h"
#include "formats/FormatRecords.h"
#include "formats/Separators.h"
#include "formats/SyntaxRules.h"
#include "validation/ElementTable.h"
#include "validation/ElementValidator.h"
#include "validation/HlHierarchy.h"
#include "validation/MessageWalk.h"
#include "validation/RuleContext.h"
#include "validation/SeqContext.h"
#include "validation/ValidationSet.h"
#include "x12/SegmentValidator.h"
#include "x12/ValidateOptions.h"

namespace Rov::Uridodu {

class FSet;
class ParseSet;
class PlacedSegments;

// The validator of one reader. The read loop hands it every segment the
// parser placed, in input order, right after the JSON writer has taken it,
// and runs its end pass at the end of the input. Findings go into Result as
// errors with catalogue codes.
//
// Per segment, by the tag of the template segment it was placed at:
// - ISA, GS, ST, SE, GE, IEA keep the interchange, group and transaction-set
//   records of the result current; at SE the checks that need the whole
//   transaction set run: the HL hierarchy, the sequence numbers and (SNIP
//   level 3 on) the balancing rules;
// - any other segment is collected for those checks and checked element by
//   element against its template: usage, repetitions, extra elements and
//   components, the value checks of ElementValidator, the relational syntax
//   rules (SNIP level 4 on) and the running sums of the balancing rules
//   (SNIP level 3 on).
// Below SNIP level 2 nothing is done. Every error of a segment is recorded
// at its index among the segments handed in, which is its input position
// whenever the parser placed every segment.
//
// Once the result holds MaxErrors errors, no further segment is checked and
// the end pass walks no transaction set; the interchange, group and
// transaction-set records are still kept and checked (they are few, and the
// acknowledgment must name every one that arrived, with its trailer), so
// the result stays true about what was received.
//
// Segment and element texts are views into the segment handed in; nothing
// is copied unless an error keeps it. What the checks need of a template
// segment or composite (its definition, its element terms, its syntax rules,
// whether a balancing rule names it) is looked up once per template term.
class X12Validator final : public SegmentValidator {
public:
    // separators: those of the input's first interchange. options null: the
    // defaults (SNIP level 2, at most 100 errors).
    X12Validator(const Separators& separators, const ValidateOptions* options);
    ~X12Validator() override;
    X12Validator(const X12Validator&) = delete;
    X12Validator& operator=(const X12Validator&) = delete;

    // The factory a reader in validation mode is given.
    static std::unique_ptr<SegmentValidator> Make(const Separators& separators, const ValidateOptions* options);

    void UseSeparators(const Separators& separators) override;

    // One placed segment: its text (without terminator), the ordinal it was
    // placed at, the reader's format set, and for an ST the transaction
    // set's template id. Fails (ending the read) on a template the checks
    // cannot follow: an element kind other than simple or composite, a
    // composite in an interchange without component separator, a lookup the
    // format set cannot answer, a malformed SeqC or syntax rule. `elements`,
    // when they describe this segment, stand in for cutting it again.
    void Validate(std::string_view segment, int32_t ordinal, const FSet& set,
                  const std::optional<std::string_view>& messageId, const SegmentElements& elements) override;
    // The same, the validator cutting the segment itself.
    void Validate(std::string_view segment, int32_t ordinal, const FSet& set,
                  const std::optional<std::string_view>& messageId) {
        Validate(segment, ordinal, set, messageId, SegmentElements{});
    }

    // The end pass, once, after the last segment: fails with "Validation was
    // aborted due to critical parsing errors." when the parse errors hold a
    // 501 or 502. Otherwise copies the parse errors into the result, checks
    // every interchange, group and transaction-set record (and duplicate
    // control numbers: 425, 306, 208), walks the structure of every
    // transaction set (MessageWalk) and sets DataCount. A transaction set
    // that a parse error falls into is marked and left alone.
    void Validate(const ParseSet& parseSet) override;

    ValidationSet& Result() noexcept override { return _result; }
    const Rov::Uridodu::AckOptions& AckOptions() const noexcept override { return _options.AckOptions; }
    const ValidateOptions& Options() const noexcept { return _options; }
    // The error limit stopped the per-segment checks.
    bool MaxErrorsReached() const noexcept { return _maxErrorsReached; }

private:
    enum class Role : uint8_t {
        Body,
        Hl,
        Interchange,
        InterchangeTrailer,
        Group,
        GroupTrailer,
        Message,
        MessageTrailer,
    };
public:
    // An element or component term of a segment or composite, with what its
    // values are checked against, read once per term: its kind, the most
    // repetitions its repeat text allows (the largest int when it sets no
    // limit; ElementValidator::ValidateRepetitions can fire only above it),
    // and, once its first value came, its element definition.
    struct Child {
        const Term* ChildTerm = nullptr;
        int32_t Kind = 0;
        int32_t RepeatLimit = 0;
        ElementTable::Entry Element;  // Definition null until the first value
    };

private:
    // A template segment term, described once.
    struct SegmentInfo {
        const Term* SegmentTerm = nullptr;  // null: not described yet
        const Segment* Definition = nullptr;
        Role Kind = Role::Body;
        bool Numbered = false;              // has a SeqC setting
        uint32_t ChildBegin = 0;            // element terms, into _children
        uint32_t ChildCount = 0;
        std::shared_ptr<const SyntaxRules> Syntax;  // none without rule texts
        std::size_t RulesSeen = 0;          // balancing rules looked at for Ruled
        bool Ruled = false;                 // a balancing rule names this segment
    };
    // A composite term, described on first use.
    struct CompositeInfo {
        const Composite* Definition = nullptr;  // null: not described yet
        uint32_t ComponentBegin = 0;            // component terms, into _components
        uint32_t ComponentCount = 0;
        std::shared_ptr<const SyntaxRules> Syntax;
    };
    // Ordinals are small and dense; the few far outside live in a map.
    template <class Info>
    struct ByOrdinal {
        static constexpr uint32_t kDenseLimit = 1u << 20;
        std::vector<Info> Dense;
        std::unordered_map<int32_t, Info> Outside;
        Info& At(int32_t ordinal) {
            const auto o = static_cast<uint32_t>(ordinal);
            if (o >= kDenseLimit) return Outside[ordinal];
            if (o >= Dense.size()) Dense.resize(o + 1);
            return Dense[o];
        }
        void Clear() {
            Dense.clear();
            Outside.clear();
        }
    };

    // The reference stays valid until the next segment is described.
    SegmentInfo& DescribeSegment(int32_t ordinal, const FSet& set) {
        const auto at = static_cast<uint32_t>(ordinal);
        if (_described == &set && at < _segments.Dense.size() && _segments.Dense[at].SegmentTerm) [[likely]]
            return _segments.Dense[at];
        return DescribeNewSegment(ordinal, set);
    }
    SegmentInfo& DescribeNewSegment(int32_t ordinal, const FSet& set);
    const CompositeInfo& DescribeComposite(const Term& term, const FSet& set);
    bool Ruled(SegmentInfo& info, const FSet& set) const;
    void Forget(const FSet& set);

    // Answers whether the error limit was reached before this segment.
    bool ValidateSegments(std::string_view segment, int32_t ordinal, const FSet& set,
                          const std::optional<std::string_view>& messageId);
    void ValidateBody(std::string_view text, SegmentInfo& info, int32_t counter, const FSet& set);
    [[gnu::noinline]] void ValidateEnvelopeSegment(std::string_view text, const SegmentInfo& info, int32_t counter,
                                                   const FSet& set, const std::optional<std::string_view>& messageId,
                                                   bool limitReached);
    void EndTransactionSet(const FSet& set);
    void CheckElementCount(std::string_view text, const SegmentInfo& info, int32_t counter, const FSet& set);
    // count: the elements of text bounded in _cut.
    void ValidateSegment(std::string_view text, std::size_t count, SegmentInfo& info, int32_t counter,
                         const FSet& set);
    // The checks below work on the segment being checked: _segmentOrdinal,
    // _counter and _format. k, c, r: element, component and repetition
    // positions as the errors take them.
    void ValidateComposite(std::string_view value, const Child& child, int32_t k);
    void ValidateSingleComposite(std::string_view value, const Term& term, int32_t k, int32_t r);
    void ValidateElement(std::string_view value, std::string_view previous, Child& child, int32_t k, int32_t c,
                         int32_t r);
    // The input decides how many repetitions a value holds, the template
    // only how many elements and components a segment has: so a value's
    // repetitions after its first are checked only while the result is
    // under the error limit (all are still counted), or one segment of
    // empty repetitions could add an error per byte.
    bool UnderLimit() const noexcept { return _result.ErrorsCount() < _options.MaxErrors; }
    // A value split at the repetition separator, each piece checked.
    void ValidateRepetitions(std::string_view value, std::string_view previous, Child& child, int32_t k, int32_t c);
    void ValidateSingleElement(std::string_view value, std::string_view previous, Child& child, int32_t k,
                               int32_t c, int32_t r);
    void ReportRepetitions(std::string_view value, const Child& child, int32_t k, int32_t c, int32_t repetitions);
    void ReportValue(const ElementValidator::Findings& found, std::string_view value, const Child& child, int32_t k,
                     int32_t c, int32_t r);
    std::size_t SplitElements(std::string_view text);

    void ValidateStructure(const ParseSet& parseSet);
    // A control number of a record and its header position, ordered by the
    // number's hash first, so that sorting rarely compares texts.
    struct ControlNumber {
        std::size_t Hash;
        std::string_view Text;
        int32_t Position;
        bool operator<(const ControlNumber& other) const noexcept {
            if (Hash != other.Hash) return Hash < other.Hash;
            if (Text != other.Text) return Text < other.Text;
            return Position < other.Position;
        }
    };
    static ControlNumber NumberAt(std::string_view text, int32_t position) noexcept {
        return ControlNumber{std::hash<std::string_view>{}(text), text, position};
    }
    // Records code at the header of every record whose control number an
    // earlier one of the list had; an empty number is no duplicate.
    void ReportDuplicates(std::vector<ControlNumber>& numbers, int32_t code);
    // Whether a parse error falls between the ST and the SE of a transaction set.
    bool HasParsingErrors(const MessageErrorContext& message, const PlacedSegments& data) const;
    void Walk(const MessageErrorContext& message, const PlacedSegments& data, const FSet& set);

    ValidateOptions _options;
    ValidationSet _result;
    ElementValidator _checks;  // reads _options: declared after it

    Separators _separators;
    Utf8Char _element;
    Utf8Char _component;   // Size 0: the interchange has none
    Utf8Char _repetition;  // Size 0: the interchange has none

    HlHierarchy _hl;
    SeqContext::Map _seq;
    std::vector<const char*> _bounds;  // the elements of the segment being checked, when cut here
    const SegmentElements* _handed = nullptr;  // what the writer cut of it, during Validate
    const char* const* _cut = nullptr;         // _bounds or the handed bounds, as SegmentElements keeps them
    RuleContext _segmentRules;
    RuleContext _compositeRules;

    int32_t _segmentIndex = 0;
    bool _maxErrorsReached = false;

    // What is known of the format set's terms, for the set last seen.
    const FSet* _described = nullptr;
    ByOrdinal<SegmentInfo> _segments;
    ByOrdinal<CompositeInfo> _composites;
    std::vector<Child> _children;    // of segments
    std::vector<Child> _components;  // of composites
    // The segment being checked.
    int32_t _segmentOrdinal = 0;
    int32_t _counter = 0;
    const FSet* _format = nullptr;
    ElementTable _elements;

    // The end pass.
    MessageWalk _walk;
    std::vector<int32_t> _parseErrorPositions;  // 0-based, sorted
    std::vector<ControlNumber> _interchangeNumbers;
    std::vector<ControlNumber> _groupNumbers;
    std::vector<ControlNumber> _setNumbers;
    bool _parseErrorsDropped = false;           // the parse error list was full
};

}  // namespace Rov::Uridodu
