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
    // Cut at most the first three elements; later ones never carry a qualifier.
    std::string_view parts[4];
    std::size_t start = 0;
    for (auto& part : parts) {
        const std::size_t end = element.FindIn(segment, start);
        part = segment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        start = end + element.Size;
    }
    auto firstComponent = [&component](std::string_view value) {
        const std::size_t end = component.FindIn(value);
        return end == std::string_view::npos ? value : value.substr(0, end);
    };
    return {firstComponent(parts[isHL ? 3 : 1]), firstComponent(parts[2])};
}

}  // namespace Rov::Uridodu::SegmentHelper
