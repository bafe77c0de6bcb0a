#pragma once
#include <algorithm>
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
// second; empty where the segment is shorter. Inline: it runs for every
// segment that a definition with qualifier lists is tried on.
struct Qualifiers {
    std::string_view First;
    std::string_view Second;
};
// With the data element and component separators already encoded; only the
// qualifiers asked for are cut, one not asked for comes back empty.
inline Qualifiers GetQualifiers(std::string_view segment, const Utf8Char& element, const Utf8Char& component,
                                bool isHL, bool wantFirst = true, bool wantSecond = true) {
    if (element.Size == 1 && component.Size == 1) {
        // One pass up to the last element needed. An ASCII delimiter never
        // matches a byte of a multi-byte character.
        const char de = element.Bytes[0];
        const char ce = component.Bytes[0];
        const char* p = segment.data();
        const char* const end = p + segment.size();
        const int firstAt = isHL ? 3 : 1;
        const int last = std::max(wantFirst ? firstAt : 0, wantSecond ? 2 : 0);
        Qualifiers cut;
        while (p != end && *p != de) ++p;  // the tag
        for (int k = 1; k <= last && p != end; ++k) {
            const char* const start = ++p;  // past the separator
            if ((k == firstAt && wantFirst) || (k == 2 && wantSecond)) {
                while (p != end && *p != de && *p != ce) ++p;
                (k == 2 ? cut.Second : cut.First) = std::string_view(start, static_cast<std::size_t>(p - start));
                if (k == last) break;
            }
            while (p != end && *p != de) ++p;  // the rest of the element
        }
        return cut;
    }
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
    Qualifiers cut;
    if (wantFirst) cut.First = firstComponent(parts[isHL ? 3 : 1]);
    if (wantSecond) cut.Second = firstComponent(parts[2]);
    return cut;
}
// separators must have a component separator.
inline Qualifiers GetQualifiers(std::string_view segment, const Separators& separators, bool isHL) {
    return GetQualifiers(segment, Utf8Char(separators.DataElement), Utf8Char(*separators.ComponentDataElement),
                         isHL);
}

}  // namespace Rov::Uridodu::SegmentHelper
