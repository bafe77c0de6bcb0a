#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatRecords.h"
#include "formats/Separators.h"
#include "validation/ErrorItem.h"
#include "validation/MessageErrorContext.h"
#include "x12/ErrorSet.h"

namespace Rov::Uridodu {

class ValidationSet;

// One functional group of the validated input: its GS, its GE once that
// arrived, and its transaction sets in arrival order.
class GroupErrorContext {
public:
    // The failure of a GS without GS08.
    struct NoVersionError : std::runtime_error {
        NoVersionError() : std::runtime_error("No version found in GS.") {}
    };

    // Fails with NoVersionError ("No version found in GS.") when GS08 is
    // empty: the group's transaction sets could not be identified or
    // acknowledged.
    GroupErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                      const Separators& separators);

    const ErrorItem& Header() const noexcept { return _header; }
    const std::optional<ErrorItem>& Trailer() const noexcept { return _trailer; }
    // The transaction sets recorded in the group; empty when none was.
    std::span<const MessageErrorContext> Messages() const noexcept { return _messages; }
    std::span<MessageErrorContext> Messages() noexcept { return _messages; }
    std::string_view ControlNumber() const noexcept { return _header.Data(6); }  // GS06
    std::string_view Version() const noexcept { return _header.Data(8); }        // GS08, never empty

    // Attaches the GE; the caller attaches at most one.
    void AddTrailer(int32_t position, std::string_view segment, const Segment& definition,
                    const Separators& separators);
    // Records a transaction set at the end of the group and answers it; when
    // its ST is refused (it fails) nothing is recorded.
    MessageErrorContext& AddMessage(int32_t position, std::string_view segment, const Segment& definition,
                                    const Separators& separators, std::string_view messageId);

    // The GE checks against the GS and the sets recorded (301, 303, 304,
    // 305), in the order they are made. Changes nothing, so the
    // acknowledgment can ask again for the group's errors.
    std::vector<ErrorSet> ValidateTrailer() const;
    // Adds the GE check errors to the result.
    void Validate(ValidationSet& result) const;

private:
    ErrorItem _header;
    std::optional<ErrorItem> _trailer;
    std::vector<MessageErrorContext> _messages;
    // The id of the last set recorded, shared with the sets that follow
    // with the same one.
    std::shared_ptr<const std::string> _lastId;
};

}  // namespace Rov::Uridodu
