#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/CodeList.h"
#include "formats/FormatRecords.h"
#include "formats/OrderedTable.h"
#include "formats/Rule.h"
#include "formats/Separators.h"

namespace Rov::Uridodu {

// What TryMatch answers for one candidate position. Next is null when the
// segment does not match; otherwise it lists the positions that may follow
// before the candidate is tried again (empty for a plain segment).
struct MatchResult {
    OrdinalList Next;
    int32_t Ordinal = 0;  // the matched ordinal (a loop's trigger), or the candidate on no match

    bool Matched() const { return Next != nullptr; }
};

// The template tables one reader works with: the built-in envelope set plus
// every transaction-set template merged into it. Definitions are keyed by
// integer id (transaction sets by template id), positions (terms) by ordinal.
//
// Lookups return references into the tables. Entries are never removed and
// adding entries never moves existing ones, so a reference stays valid for
// the life of the set; only Set on an existing key (used while a document is
// read, before any lookup) changes a value in place.
//
// A table that is absent is not the same as an empty one (a merge takes an
// absent table whole), but every lookup treats it as empty.
class FSet {
public:
    template <class V>
    using IdTable = OrderedTable<int32_t, V>;
    using RuleList = std::vector<std::unique_ptr<Rule>>;

    FSet() = default;
    FSet(const FSet&) = delete;
    FSet& operator=(const FSet&) = delete;
    FSet(FSet&&) = default;
    FSet& operator=(FSet&&) = default;

    // Tables, read and written directly: a document fills them when it is
    // read, a merge adds entries with TryAdd (first definition wins).
    std::optional<IdTable<Code>> Codes;
    std::optional<IdTable<Element>> Elements;
    std::optional<IdTable<Composite>> Composites;
    std::optional<IdTable<Segment>> Segments;
    std::optional<IdTable<Group>> Groups;
    std::optional<OrderedTable<std::string, Message>> Messages;
    std::optional<IdTable<Term>> Terms;
    std::optional<RuleList> Rules;  // absent until a document brings rules
    int32_t OrdinalIndex = 0;       // offset given to the next merged template
    std::optional<std::string> Format;

    // --- built-in envelope set -------------------------------------------

    // A new set holding the envelope segments ISA, TA1, GS, GE and IEA.
    // Only "X12" is known; any other name (or none) fails.
    static std::unique_ptr<FSet> CreateInstance(std::optional<std::string_view> format);
    // Registers the envelope header and trailer tags; a second call fails.
    void SetX12Headers();

    // --- lookups ----------------------------------------------------------

    const Term& GetTerm(int32_t ordinal) const;
    // The parent of a term, or a term with every field zero when PId < 1.
    const Term& GetParentTerm(const Term& term) const;
    const Element& GetElement(int32_t id) const;
    const Composite& GetComposite(int32_t id) const;
    const Segment& GetSegment(int32_t id) const;
    // A loop or any-order group; one without members cannot be looked up.
    const Group& GetLoop(int32_t id) const;
    const Message& GetMessage(std::string_view id) const;
    // The code list stored under an id; empty when there is none.
    std::string_view GetCodeSet(int32_t id) const;
    // The same list compiled for lookups (CodeList), on first use; an empty
    // list when there is none. A list once present never changes (a merge
    // keeps the first definition of an id), so it is compiled once and the
    // reference stays valid for the life of the set. An id without a list is
    // asked again once the Codes table has grown: a later merge may bring one.
    const CodeList& GetCodeList(int32_t id) const;
    // The id of the loop a placed segment belongs to (the loop's own id for a
    // loop term); absent at the top level and directly under an any-order group.
    std::optional<std::string_view> GetParentLoopId(int32_t ordinal) const;
    // Whether the term is the first member of its parent loop.
    bool IsTrigger(const Term& term) const;
    // The trigger of the loop a term sits in directly, or -1.
    int32_t GetSeqOrdinal(int32_t ordinal) const;
    // For each given term, the ordinals of the segments that can begin it.
    std::vector<int32_t> GetSearchOrdinals(std::span<const int32_t> ordinals) const;
    // For a segment, the HL segment triggering the loop around its own loop; -1 when none.
    int32_t GetHLParent(const Term& term) const;

    // --- segment matching -------------------------------------------------

    // The ordinal of an envelope header (ISA, TA1, GS) or trailer (GE, IEA) tag.
    bool TryGetFromControls(std::string_view tag, int32_t& ordinal) const;
    // Whether a segment (text without terminator, and its tag) fits the
    // candidate position: a segment, a loop through its trigger, or any member
    // of an any-order group. The segment index is handed on to IsMatch.
    MatchResult TryMatch(std::string_view segment, std::string_view tag, int32_t candidate,
                         const Separators* separators, int32_t index) const;
    // Whether the qualifier codes of a segment (element 1, or HL03 for HL, and
    // element 2) belong to the code lists FC and SC of the definition.
    bool IsMatch(std::string_view segment, const Segment& definition, const Separators* separators,
                 int32_t index) const;

private:
    // Envelope tags are few (three headers, two trailers): a linear scan over
    // a small vector beats hashing.
    using ControlMap = std::vector<std::pair<std::string, int32_t>>;
    ControlMap _headerControls;
    ControlMap _trailerControls;

    // The compiled code lists by id, and the keys each one owns. An empty
    // list records the size of Codes when the id had none.
    struct CompiledCodes {
        CodeList List;
        std::unique_ptr<uint64_t[]> Keys;
        std::size_t CodesSeen = 0;
    };
    mutable std::unordered_map<int32_t, CompiledCodes> _compiledCodes;
};

}  // namespace Rov::Uridodu
