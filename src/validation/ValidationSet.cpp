/*
 * Collects validation errors and tracks which interchange, group and transaction set are open. The
 * AddError forms resolve template ordinals to tags and loop ids, shift positions to 1-based and
 * end in one append that marks the list unsorted; Errors sorts it when next read. The envelope
 * methods share the three open markers: an opening segment appends a record and sets its marker, a
 * trailer completes the record and clears the marker. A segment that does not fit goes through the
 * same AddError path and leaves the markers as they were.
 */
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

// An absent text stays absent instead of becoming an empty string.
std::optional<std::string> ToText(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(std::in_place, *text) : std::nullopt;
}

}  // namespace

// The reference is to the stored list itself, so a later addition can move the errors a caller is
// still reading.
const std::vector<ErrorSet>& ValidationSet::Errors() {
    if (!_errorsSorted) {
        // Errors at (segment, element) (5,2), (3,0), (5,1) come out as (3,0), (5,1), (5,2).
        std::stable_sort(_errors.begin(), _errors.end(), [](const ErrorSet& a, const ErrorSet& b) {
            if (a.Index != b.Index) return a.Index < b.Index;
            return a.ElementIndex < b.ElementIndex;
        });
        _errorsSorted = true;
    }
    return _errors;
}

void ValidationSet::AddErrors(const std::vector<ErrorSet>& errors) {
    // The argument must not be this object's own list, as returned by Errors(): a vector cannot
    // insert a range of itself.
    _errors.insert(_errors.end(), errors.begin(), errors.end());
    _errorsSorted = false;
}

// The other single-error forms all end here, so none of them has to clear the sorted flag itself.
void ValidationSet::AddError(ErrorSet error) {
    _errors.push_back(std::move(error));
    _errorsSorted = false;
}

void ValidationSet::AddError(int32_t position, int32_t code) { AddError(ErrorAt(position, code)); }

ErrorSet ValidationSet::ErrorAt(int32_t position, int32_t code) { return ErrorSet(OneBased(position), code); }

void ValidationSet::AddError(int32_t segmentOrdinal, int32_t position, int32_t code, const FSet& set) {
    // The lookups run before the append, so one that throws leaves the error list unchanged.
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
    // The literal 0 is the component index, meaning none. Repetition is stored as passed, while
    // both positions are raised by one: element position 1 is stored as 2.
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
    // For a loop term this gives the same text as GetLoopId, so such an error carries the loop's
    // id in both fields.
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

// --- envelope bookkeeping --------------------------------------------------

namespace {

constexpr int32_t kTransactionSetTrailerMissing = 202;
constexpr int32_t kTransactionSetIdentifier = 206;
constexpr int32_t kNotInGroup = 213;
constexpr int32_t kControlStructure = 422;
constexpr int32_t kInterchangeContent = 424;

}  // namespace

bool ValidationSet::AddEnvelope(int32_t position, std::string_view segment, const Segment& definition,
                                const Separators& separators) {
    if (_openEnvelope) {
        AddError(position, kControlStructure);
        return false;
    }
    _envelopes.emplace_back(position, segment, definition, separators);
    // Set only once the record exists, so a failure while building it leaves no interchange marked
    // open.
    _openEnvelope = _envelopes.size() - 1;
    return true;
}

bool ValidationSet::AddEnvelopeTrailer(int32_t position, std::string_view segment, const Segment& definition,
                                       const Separators& separators) {
    if (!_openEnvelope) {
        AddError(position, kControlStructure);
        return false;
    }
    // The trailer is stored before the marker is cleared; if storing it throws, the interchange
    // stays open.
    _envelopes[*_openEnvelope].AddTrailer(position, segment, definition, separators);
    _openEnvelope.reset();
    return true;
}

bool ValidationSet::AddGroup(int32_t position, std::string_view segment, const Segment& definition,
                             const Separators& separators) {
    // An open group blocks a new one even across interchanges: after ISA, GS, IEA, ISA, a second
    // GS gets 424 because the first group was never closed.
    if (_openGroup || !_openEnvelope) {
        AddError(position, kInterchangeContent);
        return false;
    }
    EnvelopeErrorContext& envelope = _envelopes[*_openEnvelope];
    envelope.AddGroup(position, segment, definition, separators);
    _openGroup = OpenGroup{*_openEnvelope, envelope.Groups().size() - 1};
    return true;
}

bool ValidationSet::AddGroupTrailer(int32_t position, std::string_view segment, const Segment& definition,
                                    const Separators& separators) {
    // Only the group marker is tested, so a GE that arrives after the IEA still closes its group.
    if (!_openGroup) {
        AddError(position, kInterchangeContent);
        return false;
    }
    GroupAt(*_openGroup).AddTrailer(position, segment, definition, separators);
    _openGroup.reset();
    return true;
}

bool ValidationSet::AddMessage(int32_t position, std::string_view segment, const Segment& definition,
                               const Separators& separators, std::string_view messageId) {
    // Tested before the group, so an ST that meets an open transaction set while no group is open
    // reports 202, not 213.
    if (_openMessage) {
        AddError(position, kTransactionSetTrailerMissing);
        return false;
    }
    if (!_openGroup) {
        AddError(position, kNotInGroup);
        return false;
    }
    GroupErrorContext& group = GroupAt(*_openGroup);
    group.AddMessage(position, segment, definition, separators, messageId);
    // The group's path is copied, so the transaction set can still be found after its group closes
    // and another opens.
    _openMessage = OpenMessage{_openGroup->Envelope, _openGroup->Group, group.Messages().size() - 1};
    return true;
}

bool ValidationSet::AddMessageTrailer(int32_t position, std::string_view segment, const Segment& definition,
                                      const Separators& separators) {
    if (!_openMessage) {
        AddError(position, kTransactionSetIdentifier);
        return false;
    }
    // An SE after its GE gets 213 and the transaction set stays open. Once another GS has opened a
    // group, the next SE passes this test.
    if (!_openGroup) {
        AddError(position, kNotInGroup);
        return false;
    }
    const OpenMessage& at = *_openMessage;
    // Uses the path saved at the ST, not the open group, so a late SE is stored with the
    // transaction set it closes, even when that lies in an earlier group.
    GroupAt(OpenGroup{at.Envelope, at.Group}).Messages()[at.Message].AddTrailer(position, segment, definition,
                                                                                separators);
    _openMessage.reset();
    return true;
}

}  // namespace Rov::Uridodu
