#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The members of an any-order group in the order one repetition of it is
// walked: the order its members arrived in. starts[i] is the ordinal that
// begins members[i]; seen holds the starts met in the repetition, each once,
// in arrival order. When they came in template order the answer is members
// itself; otherwise it is written into `order` and answered from there:
// the members seen in arrival order, then those not seen in template order.
std::span<const int32_t> SortAllSequence(std::span<const int32_t> starts, std::span<const int32_t> members,
                                         std::span<const int32_t> seen, std::vector<int32_t>& order);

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
// GetQualifiers for delimiters of any width.
Qualifiers GetQualifiersOfAnyWidth(std::string_view segment, const Utf8Char& element, const Utf8Char& component,
                                   bool isHL, bool wantFirst, bool wantSecond);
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
        auto nextElement = [&] {  // past the next element separator; false at the end
            while (p != end && *p != de) ++p;
            if (p == end) return false;
            ++p;
            return true;
        };
        auto firstComponent = [&] {
            const char* const start = p;
            while (p != end && *p != de && *p != ce) ++p;
            return std::string_view(start, static_cast<std::size_t>(p - start));
        };
        Qualifiers cut;
        if (!nextElement()) return cut;  // past the tag
        if (isHL) {
            if (!wantFirst) {
                if (wantSecond && nextElement()) cut.Second = firstComponent();
                return cut;
            }
            if (!nextElement()) return cut;
            if (wantSecond) cut.Second = firstComponent();
            if (nextElement()) cut.First = firstComponent();
            return cut;
        }
        if (wantFirst) cut.First = firstComponent();
        if (wantSecond && nextElement()) cut.Second = firstComponent();
        return cut;
    }
    return GetQualifiersOfAnyWidth(segment, element, component, isHL, wantFirst, wantSecond);
}
// separators must have a component separator.
inline Qualifiers GetQualifiers(std::string_view segment, const Separators& separators, bool isHL) {
    return GetQualifiers(segment, Utf8Char(separators.DataElement), Utf8Char(*separators.ComponentDataElement),
                         isHL);
}

}  // namespace Rov::Uridodu::SegmentHelper
