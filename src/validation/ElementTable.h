#pragma once
#include <cstdint>
#include <vector>

#include "formats/FormatRecords.h"
#include "validation/ElementValidator.h"

namespace Rov::Uridodu {

class FSet;

// The element definitions of one format set's simple element and component
// terms, by term ordinal, each looked up and described once: validating a
// value then costs a vector index instead of a hash probe of the element id
// and a reading of its type name.
//
// A definition once present never changes and never moves (a merge keeps
// the first definition of an id), so an entry stays true for the life of the
// set; terms a later merge adds are looked up on first use. One table serves
// one format set: Clear it when the set is replaced.
class ElementTable {
public:
    struct Entry {
        const Element* Definition = nullptr;
        int32_t Id = 0;
        ElementValidator::Kind Kind;
        // The compiled code list of a coded type, once asked for (Codes).
        const CodeList* CodeListOf = nullptr;
        std::size_t CodesSeen = 0;  // the size of the format set's Codes when it had no list
        bool HasCodes = false;      // CodeListOf is a list with text, which stays
    };

    // The entry of a kind-2 term; fails as FSet::GetElement does when the
    // term's element is missing (nothing is kept then).
    Entry& Get(const Term& term, const FSet& set) {
        const auto ordinal = static_cast<uint32_t>(term.O);
        if (ordinal < _byOrdinal.size() && _byOrdinal[ordinal].Definition) return _byOrdinal[ordinal];
        return LookUp(term, set);
    }

    // The element's code list, as FSet::GetCodeList gives it, asked of the
    // format set once: again only while it has none and the set's Codes
    // table has grown since (a later merge may bring it).
    static const CodeList& Codes(Entry& entry, const FSet& set) {
        if (entry.HasCodes) [[likely]]
            return *entry.CodeListOf;
        if (entry.CodeListOf && entry.CodesSeen == CodesSize(set)) return *entry.CodeListOf;
        return LookUpCodes(entry, set);
    }

    void Clear() noexcept { _byOrdinal.clear(); }

private:
    Entry& LookUp(const Term& term, const FSet& set);
    static const CodeList& LookUpCodes(Entry& entry, const FSet& set);
    static std::size_t CodesSize(const FSet& set) noexcept;

    // Ordinals are small and dense; one far outside is looked up each time.
    static constexpr uint32_t kDenseLimit = 1u << 20;
    std::vector<Entry> _byOrdinal;
    Entry _outside;
};

}  // namespace Rov::Uridodu
