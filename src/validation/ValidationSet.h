#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/Rule.h"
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

private:
    std::vector<ErrorSet> _errors;
    bool _errorsSorted = false;
    int32_t _dataCount = 0;
    std::optional<std::string> _ack;
};

}  // namespace Rov::Uridodu
