#include "formats/SegmentHelper.h"

#include <algorithm>
#include <limits>

#include "text/WholeNumber.h"

namespace Rov::Uridodu::SegmentHelper {

namespace {

constexpr std::string_view kUnbounded = ">1";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Whether ",value," occurs in the list, without building that text: every
// comma of the list is a possible start. Code lists mostly hold codes of one
// length, so after a same-length code the next comma is known without a search.
bool ContainsCode(std::string_view list, std::string_view value) {
    const size_t span = value.size() + 2;
    size_t at = list.find(',');
    while (at != std::string_view::npos && at + span <= list.size()) {
        if (list[at + span - 1] == ',') {
            if (EqualsIgnoreCase(list.substr(at + 1, value.size()), value)) return true;
            at += span - 1;
        } else {
            at = list.find(',', at + 1);
        }
    }
    return false;
}

}  // namespace

int32_t GetMax(const Term& term) {
    if (!term.R) return 1;
    const std::string_view r = *term.R;
    if (r == kUnbounded) return std::numeric_limits<int32_t>::max();
    if (const auto value = WholeNumber::ParseInt32(r)) return *value;
    const size_t dot = r.rfind('.');
    if (dot != std::string_view::npos) {
        if (const auto value = WholeNumber::ParseInt32(r.substr(dot + 1))) return *value;
    }
    return 1;
}

bool IsRepeatable(const Term& term) { return (term.R && *term.R == kUnbounded) || GetMax(term) > 1; }

std::span<const int32_t> SortAllSequence(std::span<const int32_t> starts, std::span<const int32_t> members,
                                         std::span<const int32_t> seen, std::vector<int32_t>& order) {
    const auto indexOf = [&starts](int32_t start) {
        return static_cast<std::size_t>(std::find(starts.begin(), starts.end(), start) - starts.begin());
    };
    // In template order when the starts seen, taken in template order, are
    // the starts seen as they came.
    std::size_t next = 0;
    bool inOrder = true;
    for (const int32_t start : starts) {
        if (std::find(seen.begin(), seen.end(), start) == seen.end()) continue;
        if (next >= seen.size() || seen[next] != start) {
            inOrder = false;
            break;
        }
        ++next;
    }
    if (inOrder && next == seen.size()) return members;
    order.clear();
    const std::size_t count = std::min(starts.size(), members.size());
    for (const int32_t start : seen) {
        const std::size_t i = indexOf(start);
        if (i < count) order.push_back(members[i]);
    }
    for (std::size_t i = 0; i < count; ++i)
        if (std::find(seen.begin(), seen.end(), starts[i]) == seen.end()) order.push_back(members[i]);
    return order;
}

std::string GetSearchCode(std::string_view value) {
    std::string key;
    key.reserve(value.size() + 2);
    key.push_back(',');
    key.append(value);
    key.push_back(',');
    return key;
}

Qualifiers GetQualifiersOfAnyWidth(std::string_view segment, const Utf8Char& element, const Utf8Char& component,
                                   bool isHL, bool wantFirst, bool wantSecond) {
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

bool IsCodeMatch(std::string_view value, std::string_view codes, std::string_view secondCodes) {
    // A comma inside the value would let "01,02" pass as a run of two codes.
    if (value.find(',') != std::string_view::npos) return false;
    if (ContainsCode(codes, value)) return true;
    return !secondCodes.empty() && ContainsCode(secondCodes, value);
}

}  // namespace Rov::Uridodu::SegmentHelper
