#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"
#include "validation/ErrorItem.h"

namespace Rov::Uridodu {

class ValidationSet;

// One transaction set of the validated input: its ST, its SE once that
// arrived, and what the acknowledgment names it by.
class MessageErrorContext {
public:
    // Fails when ST02 or ST01 is empty ("No control number found in ST.",
    // "No message ID found in ST.", in that order): such an ST cannot be
    // acknowledged. messageId is the transaction set's template id.
    MessageErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                        const Separators& separators, std::string_view messageId);
    // The same with the id already held: the sets of a group mostly share
    // one template, and sharing its text saves an allocation per set.
    MessageErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                        const Separators& separators, std::shared_ptr<const std::string> messageId);

    const ErrorItem& Header() const noexcept { return _header; }
    const std::optional<ErrorItem>& Trailer() const noexcept { return _trailer; }
    std::string_view ControlNumber() const noexcept { return _header.Data(2); }  // ST02
    std::string_view Name() const noexcept { return _header.Data(1); }           // ST01
    const std::string& Id() const noexcept { return *_id; }
    // ST03; none when the template ST has fewer than three elements.
    std::optional<std::string_view> Version() const noexcept {
        if (_header.Count() < 3) return std::nullopt;
        return _header.Data(3);
    }
    // Set when a parse error falls between the ST and the SE; such a set is
    // not checked further and counts as rejected.
    bool HasParsingErrors() const noexcept { return _hasParsingErrors; }
    void SetHasParsingErrors(bool value) noexcept { _hasParsingErrors = value; }

    // Attaches the SE; the caller attaches at most one.
    void AddTrailer(int32_t position, std::string_view segment, const Segment& definition,
                    const Separators& separators);

    // The SE checks against the ST: 202 at the ST, or 203 or 204 at the SE;
    // nothing while no SE is attached (the envelope checks report that).
    void ValidateTrailer(ValidationSet& result) const;
    void Validate(ValidationSet& result) const { ValidateTrailer(result); }

private:
    ErrorItem _header;
    std::optional<ErrorItem> _trailer;
    std::shared_ptr<const std::string> _id;  // never null
    bool _hasParsingErrors = false;
};

}  // namespace Rov::Uridodu
