#pragma once
#include <cstdint>
#include <optional>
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

    // Checks every HL in arrival order, recording at most one error each,
    // until result holds maxErrors errors: a chain of broken HLs is as long
    // as the input makes it, so past the limit nothing more is recorded.
    // With skipSequence the HL01 sequence checks (35, 42, 43) are left out.
    void Validate(bool skipSequence, ValidationSet& result, const FSet& set, int32_t maxErrors);

    // Forgets the HLs of the transaction set.
    void Clear() noexcept;

    // The HLs kept so far, as records of their own (copies, for a look
    // from outside: the check reads its compact records).
    std::vector<HlContext> Contexts() const;
    bool Empty() const noexcept { return _records.empty(); }

private:
    struct HlTerm;
    // The term's entry, made (its template parent level looked up) when new.
    HlTerm& TermOf(const Term& term, const FSet& set) {
        if (_termsOf == &set) [[likely]]
            for (HlTerm& known : _terms)
                if (known.Ordinal == term.O) return known;
        return NewTermOf(term, set);
    }
    // The same for a term not met yet, or a format set other than the last.
    HlTerm& NewTermOf(const Term& term, const FSet& set);
    // The index of the HL of the template parent level of the term (-1: none).
    int32_t ParentOf(HlTerm& own);

    // Code and HL slot (0 HL01, 1 HL02, 2 HL04) of the one finding of an HL, if any.
    struct Finding {
        int32_t Code = 0;
        int Slot = 0;
    };
    // One HL as the check reads it: its texts live in _texts, so keeping an
    // HL allocates nothing once the arena and the list have grown to the
    // size of the sets met.
    struct Record {
        // Where HL01, HL02 and HL04 begin in _texts, and their lengths. 32
        // bits: the texts are part of one input, whose length is an int.
        uint32_t Begins[3];
        uint32_t Sizes[3];
        int32_t Position;
        int32_t TermOrdinal;
        int32_t Parent;       // the HL of the template parent level, or -1
        int32_t Ordinals[3];  // of HL01, HL02, HL04; 0 past the segment's end
        std::optional<int32_t> IdInt;
    };
    std::string_view Text(const Record& hl, int slot) const noexcept {
        return std::string_view(_texts.data() + hl.Begins[slot], hl.Sizes[slot]);
    }
    // The HL's place in the list.
    int32_t IndexOf(const Record& hl) const noexcept { return static_cast<int32_t>(&hl - _records.data()); }

    Finding Check(const Record& hl, bool skipSequence, bool anyTemplateParent);
    [[gnu::noinline]] bool HasChild(const Record& hl);

    std::vector<Record> _records;
    // HL01, HL02 and HL04 of every HL of the set one after the other; only
    // its first _used bytes belong to the set, and it is kept between sets.
    std::vector<char> _texts;
    std::size_t _used = 0;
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
    // Builds the table of the HLs' texts of a slot (0 HL01, 1 HL02) when
    // more than a few of the HLs will look into it.
    void Build(Table& table, int slot, std::size_t lookups);
    // How many HLs hold the text (counting stops at two), and the first.
    struct Holders {
        int32_t Count = 0;
        int32_t First = -1;
    };
    Holders Find(const Table& table, int slot, std::string_view wanted) const;
    Table _byId;
    Table _byParentId;
    // The parent id table is built on the first HL whose child does not
    // follow it; _announcing is how many HLs may look into it.
    bool _parentIdsReady = false;
    std::size_t _announcing = 0;
};

}  // namespace Rov::Uridodu
