#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"
#include "validation/ErrorItem.h"
#include "validation/GroupErrorContext.h"

namespace Rov::Uridodu {

class ValidationSet;

// One interchange of the validated input: its ISA, its IEA once that
// arrived, and its functional groups in arrival order.
class EnvelopeErrorContext {
public:
    EnvelopeErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                         const Separators& separators);

    const ErrorItem& Header() const noexcept { return _header; }
    const std::optional<ErrorItem>& Trailer() const noexcept { return _trailer; }
    // The groups recorded in the interchange; empty when none was.
    std::span<const GroupErrorContext> Groups() const noexcept { return _groups; }
    std::span<GroupErrorContext> Groups() noexcept { return _groups; }
    std::string_view ControlNumber() const noexcept { return _header.Data(13); }  // ISA13
    // The delimiters the interchange was read with (those its ISA declared):
    // its acknowledgment is written with them.
    const Rov::Uridodu::Separators& InterchangeSeparators() const noexcept { return _separators; }
    // ISA14, whatever it holds; none until the header has been validated.
    std::optional<std::string_view> Ta1() const noexcept {
        if (!_headerValidated || _header.Count() < 14) return std::nullopt;
        return _header.Data(14);
    }

    // Attaches the IEA; the caller attaches at most one.
    void AddTrailer(int32_t position, std::string_view segment, const Segment& definition,
                    const Separators& separators);
    // Records a functional group at the end of the interchange and answers
    // it; when its GS is refused (it fails) nothing is recorded.
    GroupErrorContext& AddGroup(int32_t position, std::string_view segment, const Segment& definition,
                                const Separators& separators);

    // The ISA element checks, each failing element adding its code at the
    // ISA; afterwards Ta1() answers.
    void ValidateHeader(ValidationSet& result);
    // The IEA checks against the ISA and the groups recorded.
    void ValidateTrailer(ValidationSet& result) const;
    void Validate(ValidationSet& result) {
        ValidateHeader(result);
        ValidateTrailer(result);
    }

private:
    ErrorItem _header;
    Rov::Uridodu::Separators _separators;
    std::optional<ErrorItem> _trailer;
    std::vector<GroupErrorContext> _groups;
    bool _headerValidated = false;
};

}  // namespace Rov::Uridodu
