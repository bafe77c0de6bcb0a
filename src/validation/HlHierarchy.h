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
    // The index of the HL of the template parent level of the term (-1: none).
    int32_t ParentOf(const Term& term, const FSet& set);

    // Code and HL slot (0 HL01, 1 HL02, 2 HL04) of the one finding of an HL, if any.
    struct Finding {
        int32_t Code = 0;
        int Slot = 0;
    };
    Finding Check(const HlContext& hl, bool skipSequence, bool anyTemplateParent) const;
    bool HasChild(const HlContext& hl) const;

    std::vector<HlContext> _contexts;
    // The HL terms met so far (a template has a handful): each one's template
    // parent level, looked up once, and the last HL placed there in the
    // transaction set (-1: none yet).
    struct HlTerm {
        int32_t Ordinal;
        int32_t TemplateParent;
        int32_t Last;
    };
    std::vector<HlTerm> _terms;
    // Per check: the HLs by the hash of their HL01 text, and by that of
    // their HL02 text, in open-addressing tables (built only when some HL
    // needs them, reused between transaction sets). Each HL is looked up in
    // them once at most, so building them in one pass costs less than
    // sorting: a shipment may hold many thousands of HLs.
    struct Slot {
        std::size_t Hash;
        int32_t Index;  // -1: empty
    };
    using Text = std::string_view (HlContext::*)() const noexcept;
    void Build(std::vector<Slot>& table, Text text);
    // The HLs whose text equals wanted, in no particular order, until visit
    // answers false.
    template <class Visit>
    void Each(const std::vector<Slot>& table, Text text, std::string_view wanted, Visit visit) const;
    std::vector<Slot> _byId;
    std::vector<Slot> _byParentId;
};

}  // namespace Rov::Uridodu
