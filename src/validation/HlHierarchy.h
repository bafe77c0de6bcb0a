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

    // Checks every HL in arrival order, recording at most one error each.
    // With skipSequence the HL01 sequence checks (35, 42, 43) are left out.
    void Validate(bool skipSequence, ValidationSet& result, const FSet& set);

    // Forgets the HLs of the transaction set.
    void Clear() noexcept;

    std::span<const HlContext> Contexts() const noexcept { return _contexts; }
    bool Empty() const noexcept { return _contexts.empty(); }

private:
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
    // Per check: HL01 texts with their HL's index, and HL02 texts, sorted
    // by hash first, so that sorting and searching compare integers and
    // reach the text only on equal hashes.
    struct Key {
        std::size_t Hash;
        std::string_view Text;
        int32_t Index;
        bool operator<(const Key& other) const noexcept {
            if (Hash != other.Hash) return Hash < other.Hash;
            if (Text != other.Text) return Text < other.Text;
            return Index < other.Index;
        }
    };
    static Key KeyOf(std::string_view text, int32_t index = -1) noexcept;
    std::vector<Key> _ids;
    std::vector<Key> _parentIds;
};

}  // namespace Rov::Uridodu
