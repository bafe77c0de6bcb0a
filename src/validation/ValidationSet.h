#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatRecords.h"
#include "formats/Rule.h"
#include "formats/Separators.h"
#include "validation/EnvelopeErrorContext.h"
#include "x12/ErrorSet.h"

namespace Rov::Uridodu {

class FSet;

// The result of validating one input: the errors found, the number of
// segments placed, and the acknowledgment text once one is written.
//
// Checks report with 0-based segment positions (the validator's counter) and
// element/component positions, plus template ordinals; the AddError forms
// turn those into the 1-based positions, tags and loop ids of an ErrorSet.
// Errors are only ever appended. They are put in order (segment position,
// then element position) lazily, on the first read of Errors() after an
// addition, so the many additions during validation cost no ordering work.
//
// It also keeps the interchange, group and transaction-set records that the
// envelope segments open and close (Add* below), for the control checks at
// the end of input and for the acknowledgment.
class ValidationSet final : public RuleErrorSink {
public:
    ValidationSet() = default;

    // The errors by segment position, then element position. The sort is
    // stable, so errors equal in both keep the order they were added in and
    // the output is the same on every run. Sorts in place: not const.
    const std::vector<ErrorSet>& Errors();
    // Count only; never sorts.
    int32_t ErrorsCount() const noexcept { return static_cast<int32_t>(_errors.size()); }

    int32_t DataCount() const noexcept { return _dataCount; }
    void SetDataCount(int32_t count) noexcept { _dataCount = count; }

    const std::optional<std::string>& Ack() const noexcept { return _ack; }
    void SetAck(std::optional<std::string> ack) { _ack = std::move(ack); }

    // Appends the errors as they are (the parser's errors are 1-based already).
    void AddErrors(const std::vector<ErrorSet>& errors);
    void AddError(ErrorSet error);
    // Position form: envelope and control checks.
    void AddError(int32_t position, int32_t code);
    // The error the position form records, for checks that hand their
    // errors back instead of adding them.
    static ErrorSet ErrorAt(int32_t position, int32_t code);
    // Segment form: missing segment, too many, loop repetitions.
    void AddError(int32_t segmentOrdinal, int32_t position, int32_t code, const FSet& set);
    // Element form without a component: CompositeIndex stays 0.
    void AddError(int32_t segmentOrdinal, int32_t position, int32_t elementOrdinal, int32_t elementPosition,
                  int32_t repetition, int32_t code, std::optional<std::string> data, const FSet& set);
    // Element form with a component position (0-based; a simple element
    // passes 0 and so reports component 1).
    void AddError(int32_t segmentOrdinal, int32_t position, int32_t elementOrdinal, int32_t elementPosition,
                  int32_t componentPosition, int32_t repetition, int32_t code, std::optional<std::string> data,
                  const FSet& set) override;

    // The tag of a segment term, or the loop id of a loop term.
    static std::optional<std::string> GetSegmentTag(int32_t ordinal, const FSet& set);
    // A loop term's own id; otherwise the id of the loop around the term.
    static std::optional<std::string> GetLoopId(int32_t ordinal, const FSet& set);
    // The reference tag of an element or composite term; none for an ordinal
    // below 1 or a term of another kind.
    static std::optional<std::string> GetElementTag(int32_t ordinal, const FSet& set);

    // --- envelope bookkeeping ------------------------------------------
    //
    // Each takes the segment's 0-based position, its text (without the
    // terminator), the template segment it was placed at and the
    // interchange's separators. Each answers true when it recorded the
    // segment; false when the segment does not fit the open structure, in
    // which case it has recorded the error at the segment (422 for ISA and
    // IEA, 424 for GS and GE, 202/213 for ST, 206/213 for SE).
    //
    // Closing a level leaves the levels inside it open, and opening one
    // closes nothing: a transaction set whose SE never comes refuses every
    // later ST until an SE arrives, and that SE closes it.
    bool AddEnvelope(int32_t position, std::string_view segment, const Segment& definition,
                     const Separators& separators);
    bool AddEnvelopeTrailer(int32_t position, std::string_view segment, const Segment& definition,
                            const Separators& separators);
    // Fails with "No version found in GS." (nothing recorded) when GS08 is empty.
    bool AddGroup(int32_t position, std::string_view segment, const Segment& definition,
                  const Separators& separators);
    bool AddGroupTrailer(int32_t position, std::string_view segment, const Segment& definition,
                         const Separators& separators);
    // messageId is the transaction set's template id. Fails (nothing
    // recorded) when ST02 or ST01 is empty.
    bool AddMessage(int32_t position, std::string_view segment, const Segment& definition,
                    const Separators& separators, std::string_view messageId);
    bool AddMessageTrailer(int32_t position, std::string_view segment, const Segment& definition,
                           const Separators& separators);

    // The interchange records in arrival order. Records are never removed.
    std::span<const EnvelopeErrorContext> Envelopes() const noexcept { return _envelopes; }
    std::span<EnvelopeErrorContext> Envelopes() noexcept { return _envelopes; }

private:
    // The open records, as indexes into the record lists: a list may grow
    // (and move its records) while a record of it is open. A group left
    // open by a missing GE may belong to an earlier interchange than the
    // open one, so each level keeps the whole path.
    struct OpenGroup {
        std::size_t Envelope;
        std::size_t Group;
    };
    struct OpenMessage {
        std::size_t Envelope;
        std::size_t Group;
        std::size_t Message;
    };
    GroupErrorContext& GroupAt(const OpenGroup& at) { return _envelopes[at.Envelope].Groups()[at.Group]; }

    std::vector<EnvelopeErrorContext> _envelopes;
    std::optional<std::size_t> _openEnvelope;
    std::optional<OpenGroup> _openGroup;
    std::optional<OpenMessage> _openMessage;

    std::vector<ErrorSet> _errors;
    bool _errorsSorted = false;
    int32_t _dataCount = 0;
    std::optional<std::string> _ack;
};

}  // namespace Rov::Uridodu
