#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/FormatRecords.h"
#include "validation/HlContext.h"

namespace Rov::Uridodu {

class FSet;
class ValidationSet;

// The HL segments of one transaction set, collected as they arrive and
// checked together at its SE: each HL's id, parent id and child code against
// the other HLs and, where the template nests HL loops, against the HL of the
// template's parent level (codes 33 to 43).
//
// Each HL is checked against all the others, so the check indexes the ids
// once (sorted lists, reused between transaction sets) instead of scanning
// the whole list for every HL: a shipment may hold many thousands of HLs.
class HlHierarchy {
public:
    // Keeps one HL. Its template parent is the last HL so far placed at the
    // template parent level of its term (FSet::GetHLParent). Fails on a
    // template whose HL lacks an element that the text holds.
    void Add(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
             char32_t dataElementSeparator, const FSet& set);
    // The same from the segment's data elements, already cut.
    void Add(std::span<const std::string_view> elements, const Segment& definition, const Term& term,
             int32_t position, const FSet& set);

    // Checks every HL in arrival order, recording at most one error each.
    // With skipSequence the HL01 sequence checks (35, 42, 43) are left out.
    void Validate(bool skipSequence, ValidationSet& result, const FSet& set);

    // Forgets the HLs of the transaction set.
    void Clear() noexcept;

    std::span<const HlContext> Contexts() const noexcept { return _contexts; }
    bool Empty() const noexcept { return _contexts.empty(); }

private:
    struct HlTerm;
    // The term's entry, made (its template parent level looked up) when new.
    HlTerm& TermOf(const Term& term, const FSet& set);
    // The index of the HL of the template parent level of the term (-1: none).
    int32_t ParentOf(HlTerm& own);

    // Code and HL slot (0 HL01, 1 HL02, 2 HL04) of the one finding of an HL, if any.
    struct Finding {
        int32_t Code = 0;
        int Slot = 0;
    };
    Finding Check(const HlContext& hl, bool skipSequence, bool anyTemplateParent);
    bool HasChild(const HlContext& hl);

    std::vector<HlContext> _contexts;
    // The HL terms met so far (a template has a handful): each one's template
    // parent level, looked up once, and the last HL placed there in the
    // transaction set (-1: none yet); Level is the entry of the template
    // parent level once met (-1: not yet).
    struct HlTerm {
        int32_t Ordinal;
        int32_t TemplateParent;
        int32_t Last;
        int32_t Level;
    };
    std::vector<HlTerm> _terms;
    // The format set _terms was learnt from: ordinals are numbered per set.
    const FSet* _termsOf = nullptr;
    // Per check: the HL01 texts and the HL02 texts of the HLs, each text
    // once with the first HL holding it and how many do, in open-addressing
    // tables reused between transaction sets (a slot of an older check
    // counts as empty). Each HL is looked up at most once, so a table built
    // in one pass costs less than sorting: a shipment may hold many
    // thousands of HLs. When only a few HLs need a table (the root of a
    // hierarchy that the template nests, say), they scan the list instead;
    // a few is a count, not a share of the list, or the scans grow with
    // the square of the list.
    struct Slot {
        std::size_t Hash = 0;
        int32_t Index = -1;  // the first HL with the text
        int32_t Count = 0;   // how many HLs hold it
        uint32_t Check = 0;  // the check that filled the slot
    };
    struct Table {
        std::vector<Slot> Slots;  // empty: scan the list
        uint32_t Check = 0;
    };
    using Text = std::string_view (HlContext::*)() const noexcept;
    // Builds the table when more than a few of the HLs will look into it.
    void Build(Table& table, Text text, std::size_t lookups);
    // How many HLs hold the text (counting stops at two), and the first.
    struct Holders {
        int32_t Count = 0;
        int32_t First = -1;
    };
    Holders Find(const Table& table, Text text, std::string_view wanted) const;
    Table _byId;
    Table _byParentId;
    // The parent id table is built on the first HL whose child does not
    // follow it; _announcing is how many HLs may look into it.
    bool _parentIdsReady = false;
    std::size_t _announcing = 0;
};

}  // namespace Rov::Uridodu
