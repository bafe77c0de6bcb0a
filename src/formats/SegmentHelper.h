#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"

// Stateless helpers over template terms and code lists. The X12 layer adds
// its own helpers to this namespace.
namespace Rov::Uridodu::SegmentHelper {

// The most occurrences a term allows, read from its repeat text R: ">1" is
// unbounded (INT32_MAX); a whole number is taken as is; a dotted form gives
// the number after its last point; anything else (or no R) gives 1.
int32_t GetMax(const Term& term);
// R is ">1" or GetMax is above 1.
bool IsRepeatable(const Term& term);

// The value framed by commas, the way code lists are written.
std::string GetSearchCode(std::string_view value);
// Whether the value is one of the codes of the comma-framed list, or of the
// second list when that is not empty. Letter case is ignored. A value holding
// a comma never matches: it would otherwise match a run of several codes.
bool IsCodeMatch(std::string_view value, std::string_view codes, std::string_view secondCodes = {});

// The two codes a segment is told apart by among definitions of one tag: the
// first component of its first element (of its third for HL) and of its
// second; empty where the segment is shorter. separators must have a
// component separator. Inline: it runs for every candidate definition.
struct Qualifiers {
    std::string_view First;
    std::string_view Second;
};
inline Qualifiers GetQualifiers(std::string_view segment, const Separators& separators, bool isHL) {
    const Utf8Char element(separators.DataElement);
    const Utf8Char component(*separators.ComponentDataElement);
    // The fields are a few bytes long: a plain loop beats a memchr call.
    auto find = [](std::string_view text, const Utf8Char& c, std::size_t from) {
        if (c.Size != 1) return c.FindIn(text, from);
        for (std::size_t i = from; i < text.size(); ++i)
            if (text[i] == c.Bytes[0]) return i;
        return std::string_view::npos;
    };
    // Cut at most the first three elements; later ones never carry a qualifier.
    std::string_view parts[4];
    std::size_t start = 0;
    for (auto& part : parts) {
        const std::size_t end = find(segment, element, start);
        part = segment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        start = end + element.Size;
    }
    auto firstComponent = [&component, &find](std::string_view value) {
        const std::size_t end = find(value, component, 0);
        return end == std::string_view::npos ? value : value.substr(0, end);
    };
    return {firstComponent(parts[isHL ? 3 : 1]), firstComponent(parts[2])};
}

}  // namespace Rov::Uridodu::SegmentHelper
