#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"

namespace Rov::Uridodu {

class FSet;
class ValidationSet;

// The sequence numbers of one numbered segment (a template segment with a
// SeqC setting, such as LX with LX01 1, 2, 3 ...) within one occurrence of
// the loop around its own loop: the numbers are collected as the segments
// arrive and checked when that outer loop starts its next occurrence or the
// transaction set ends.
//
// SeqC reads "pos,offset": the 0-based position of the numbered element
// among the data elements, and the number before the first one (the first
// occurrence must carry offset + 1).
class SeqContext {
public:
    // Collections of one transaction set, keyed by the trigger ordinal of
    // the loop whose occurrences restart the numbering.
    using Map = std::unordered_map<int32_t, SeqContext>;

    // Reads the segment's SeqC. Fails with "SeqCount pos must be numeric."
    // or "SeqCount pos and offset must be a positive number." for a
    // malformed setting, and when pos names no element of the segment.
    explicit SeqContext(const Segment& definition);

    // The key a numbered segment at this term is collected under: the
    // trigger of the loop around its parent loop; -1 when its loop sits
    // directly in the transaction set (no numbering to restart then). A
    // term without a parent fails in the term lookup.
    static int32_t KeyOf(const Term& term, const FSet& set);

    // Collects the number of one numbered segment into the map, making the
    // collection for its key on first use; a segment without key is not
    // collected.
    static void Collect(Map& contexts, std::string_view segment, const Segment& definition, const Term& term,
                        int32_t position, char32_t dataElementSeparator, const FSet& set);

    // Keeps the number the segment carries at pos; a segment that stops
    // before pos is not kept.
    void Add(std::string_view segment, char32_t dataElementSeparator, int32_t termOrdinal, int32_t position);

    // 110 for each kept value that is not a whole number, 106 (with the
    // number as data) for each that differs from its place in the run, until
    // result holds maxErrors errors. One wrong value does not shift what the
    // later ones are expected to carry.
    void Validate(ValidationSet& result, const FSet& set, int32_t maxErrors) const;

private:
    struct Entry {
        int32_t Number;
        bool Numeric;
        int32_t Position;      // the segment's 0-based position
        int32_t TermOrdinal;   // the segment's template ordinal
    };
    int32_t _pos = 0;
    int32_t _offset = -1;
    int32_t _elementOrdinal = 0;
    std::vector<Entry> _entries;
};

}  // namespace Rov::Uridodu
