/*
 * Holds the slow paths of the table: LookUp describes a term's element and stores it by ordinal,
 * and LookUpCodes attaches the code list with the table size it was seen at.
 */
#include "validation/ElementTable.h"

#include "formats/FSet.h"

namespace Rov::Uridodu {

ElementTable::Entry& ElementTable::LookUp(const Term& term, const FSet& set) {
    Entry entry;
    entry.Definition = &set.GetElement(term.Id);
    entry.Id = term.Id;
    entry.Kind = ElementValidator::Describe(*entry.Definition);
    // A negative O becomes a huge ordinal and so takes the _outside path.
    const auto ordinal = static_cast<uint32_t>(term.O);
    if (ordinal >= kDenseLimit) {
        // The next far ordinal overwrites this entry, so use the reference before then.
        _outside = entry;
        return _outside;
    }
    // Growing may move the entries: a reference from an earlier Get must not be held across this.
    if (ordinal >= _byOrdinal.size()) _byOrdinal.resize(ordinal + 1);
    _byOrdinal[ordinal] = entry;
    return _byOrdinal[ordinal];
}

std::size_t ElementTable::CodesSize(const FSet& set) noexcept { return set.Codes ? set.Codes->size() : 0; }

const CodeList& ElementTable::LookUpCodes(Entry& entry, const FSet& set) {
    const std::size_t seen = CodesSize(set);
    entry.CodeListOf = &set.GetCodeList(entry.Id);
    entry.CodesSeen = seen;
    entry.HasCodes = !entry.CodeListOf->Empty();
    return *entry.CodeListOf;
}

}  // namespace Rov::Uridodu
