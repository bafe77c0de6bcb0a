#include "validation/ValidationSet.h"

#include <algorithm>
#include <utility>

#include "formats/FSet.h"

namespace Rov::Uridodu {
namespace {

// Positions arrive 0-based and are stored 1-based. Counters stay far below
// the 32-bit limit, but wrap rather than overflow if one ever does not.
int32_t OneBased(int32_t position) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(position) + 1u);
}

std::optional<std::string> ToText(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(std::in_place, *text) : std::nullopt;
}

}  // namespace

const std::vector<ErrorSet>& ValidationSet::Errors() {
    if (!_errorsSorted) {
        std::stable_sort(_errors.begin(), _errors.end(), [](const ErrorSet& a, const ErrorSet& b) {
            if (a.Index != b.Index) return a.Index < b.Index;
            return a.ElementIndex < b.ElementIndex;
        });
        _errorsSorted = true;
    }
    return _errors;
}

void ValidationSet::AddErrors(const std::vector<ErrorSet>& errors) {
    _errors.insert(_errors.end(), errors.begin(), errors.end());
    _errorsSorted = false;
}

void ValidationSet::AddError(ErrorSet error) {
    _errors.push_back(std::move(error));
    _errorsSorted = false;
}

void ValidationSet::AddError(int32_t position, int32_t code) { AddError(ErrorSet(OneBased(position), code)); }

void ValidationSet::AddError(int32_t segmentOrdinal, int32_t position, int32_t code, const FSet& set) {
    auto tag = GetSegmentTag(segmentOrdinal, set);
    auto loopId = GetLoopId(segmentOrdinal, set);
    AddError(ErrorSet(OneBased(position), std::move(tag), code, std::move(loopId)));
}

void ValidationSet::AddError(int32_t segmentOrdinal, int32_t position, int32_t elementOrdinal,
                             int32_t elementPosition, int32_t repetition, int32_t code,
                             std::optional<std::string> data, const FSet& set) {
    auto tag = GetSegmentTag(segmentOrdinal, set);
    auto eTag = GetElementTag(elementOrdinal, set);
    auto loopId = GetLoopId(segmentOrdinal, set);
    AddError(ErrorSet(OneBased(position), std::move(tag), std::move(loopId), code, OneBased(elementPosition),
                      std::move(eTag), repetition, 0, std::move(data)));
}

void ValidationSet::AddError(int32_t segmentOrdinal, int32_t position, int32_t elementOrdinal,
                             int32_t elementPosition, int32_t componentPosition, int32_t repetition, int32_t code,
                             std::optional<std::string> data, const FSet& set) {
    auto tag = GetSegmentTag(segmentOrdinal, set);
    auto eTag = GetElementTag(elementOrdinal, set);
    auto loopId = GetLoopId(segmentOrdinal, set);
    AddError(ErrorSet(OneBased(position), std::move(tag), std::move(loopId), code, OneBased(elementPosition),
                      std::move(eTag), repetition, OneBased(componentPosition), std::move(data)));
}

std::optional<std::string> ValidationSet::GetSegmentTag(int32_t ordinal, const FSet& set) {
    const Term& term = set.GetTerm(ordinal);
    if (term.T == KindLoop) return set.GetLoop(term.Id).Tag;
    return set.GetSegment(term.Id).Tag;
}

std::optional<std::string> ValidationSet::GetLoopId(int32_t ordinal, const FSet& set) {
    const Term& term = set.GetTerm(ordinal);
    if (term.T == KindLoop) return set.GetLoop(term.Id).Tag;
    return ToText(set.GetParentLoopId(term.PId));
}

std::optional<std::string> ValidationSet::GetElementTag(int32_t ordinal, const FSet& set) {
    if (ordinal < 1) return std::nullopt;
    const Term& term = set.GetTerm(ordinal);
    if (term.T == KindComposite) return set.GetComposite(term.Id).Tag;
    if (term.T == KindElement) return set.GetElement(term.Id).Tag;
    return std::nullopt;
}

}  // namespace Rov::Uridodu
