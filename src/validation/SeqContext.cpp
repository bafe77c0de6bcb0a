/*
 * Checks the running numbers that repeated segments carry in one element. Collect finds or makes
 * the collection for a term's key, Add cuts the number out of the segment text and stores it with
 * its place, and Validate later compares the stored run with offset + 1, offset + 2 and so on. The
 * constructor reads the setting, so a malformed one fails when the first segment is collected
 * under a key, before anything is stored.
 */
#include "validation/SeqContext.h"

#include <stdexcept>
#include <string>

#include "formats/ElementCutter.h"
#include "formats/FSet.h"
#include "formats/Failures.h"
#include "text/WholeNumber.h"
#include "validation/ValidationSet.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t kOutOfSequence = 106;
constexpr int32_t kNotNumeric = 110;

}  // namespace

SeqContext::SeqContext(const Segment& definition) {
    const std::string_view setting = definition.SeqC ? std::string_view(*definition.SeqC) : std::string_view();
    const std::size_t comma = setting.find(',');
    // Without a comma the length is npos, and substr then takes the whole setting.
    const auto pos = WholeNumber::ParseInt32(setting.substr(0, comma));
    if (!pos) throw Failure("SeqCount pos must be numeric.");
    _pos = *pos;
    if (comma != std::string_view::npos) {
        std::string_view rest = setting.substr(comma + 1);
        rest = rest.substr(0, rest.find(','));  // anything after the offset is not read
        const auto offset = WholeNumber::ParseInt32(rest);
        if (!offset) throw Failure("SeqCount pos must be numeric.");
        _offset = *offset;
    }
    // Zero passes for both. _offset starts at -1, so a setting without a comma, such as "2", also
    // fails here.
    if (_pos < 0 || _offset < 0) throw Failure("SeqCount pos and offset must be a positive number.");
    const std::size_t count = definition.S ? definition.S->size() : 0;
    // Must come before the indexing below; a segment without an element list counts 0 elements, so
    // every pos fails.
    if (static_cast<std::size_t>(_pos) >= count) {
        throw Failure("SeqCount pos " + std::to_string(_pos) + " names no element of segment " +
                      definition.Tag.value_or("") + ", which has " + std::to_string(count) +
                      " elements.");
    }
    _elementOrdinal = (*definition.S)[static_cast<std::size_t>(_pos)];
}

int32_t SeqContext::KeyOf(const Term& term, const FSet& set) { return set.GetSeqOrdinal(term.PId); }

void SeqContext::Collect(Map& contexts, std::string_view segment, const Segment& definition, const Term& term,
                         int32_t position, char32_t dataElementSeparator, const FSet& set) {
    const int32_t key = KeyOf(term, set);
    if (key < 0) return;
    auto found = contexts.find(key);
    // The setting is read only for a new key; later segments under that key use the pos and offset
    // read then.
    if (found == contexts.end()) found = contexts.emplace(key, SeqContext(definition)).first;
    found->second.Add(segment, dataElementSeparator, term.O, position);
}

void SeqContext::Add(std::string_view segment, char32_t dataElementSeparator, int32_t termOrdinal,
                     int32_t position) {
    ElementCutter cutter(segment, Utf8Char(dataElementSeparator));
    cutter.Skip();  // the tag
    std::string_view element;
    for (int32_t k = 0; cutter.Next(element); ++k) {
        if (k != _pos) continue;
        const auto number = WholeNumber::ParseInt32(element);
        // A value that does not parse is stored as well, so it keeps its place: in 1, x, 3 the
        // last number is still expected to be 3.
        _entries.push_back(Entry{number.value_or(0), number.has_value(), position, termOrdinal});
        return;
    }
}

void SeqContext::Validate(ValidationSet& result, const FSet& set, int32_t maxErrors) const {
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        // The limit counts all errors in result, including those other checks added.
        if (result.ErrorsCount() >= maxErrors) return;
        const Entry& entry = _entries[i];
        if (!entry.Numeric) {
            result.AddError(entry.TermOrdinal, entry.Position, _elementOrdinal, _pos, 0, kNotNumeric, std::nullopt,
                            set);
            continue;
        }
        // In 64 bits: an offset near the top of the range must not wrap.
        const int64_t expected = int64_t{_offset} + static_cast<int64_t>(i) + 1;
        // With offset 0 the values 1, 5, 3 are expected to be 1, 2, 3, so only the 5 is reported.
        if (entry.Number != expected) {
            result.AddError(entry.TermOrdinal, entry.Position, _elementOrdinal, _pos, 0, kOutOfSequence,
                            std::to_string(entry.Number), set);
        }
    }
}

}  // namespace Rov::Uridodu
