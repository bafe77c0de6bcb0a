/*
 * Pairs a transaction set's ST with its SE: construction reads and checks the ST, AddTrailer keeps
 * the SE, and ValidateTrailer then compares the two, stopping at the first mismatch so that a set
 * gets at most one of these errors.
 */
#include "validation/MessageErrorContext.h"

#include <stdexcept>
#include <utility>

#include "formats/Failures.h"
#include "text/WholeNumber.h"
#include "validation/ValidationSet.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t kTrailerMissing = 202;
constexpr int32_t kControlNumberMismatch = 203;
constexpr int32_t kSegmentCountMismatch = 204;

}  // namespace

// Copies the id into a new shared string and delegates, so both ways of construction pass the same
// ST checks.
MessageErrorContext::MessageErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                                         const Separators& separators, std::string_view messageId)
    : MessageErrorContext(position, segment, definition, separators,
                          std::make_shared<const std::string>(messageId)) {}

MessageErrorContext::MessageErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                                         const Separators& separators, std::shared_ptr<const std::string> messageId)
    : _header(position, segment, definition, separators), _id(std::move(messageId)) {
    if (_header.Data(2).empty()) throw Failure("No control number found in ST.");
    if (_header.Data(1).empty()) throw Failure("No message ID found in ST.");
}

void MessageErrorContext::AddTrailer(int32_t position, std::string_view segment, const Segment& definition,
                                     const Separators& separators) {
    // A second call would replace the SE already held.
    _trailer.emplace(position, segment, definition, separators);
}

void MessageErrorContext::ValidateTrailer(ValidationSet& result) const {
    if (!_trailer) return;
    const std::string_view controlNumber = _trailer->Data(2);
    // An SE at or before the ST counts as missing too; past this test the segment count below is
    // at least 2.
    if (controlNumber.empty() || _trailer->Index() <= _header.Index()) {
        result.AddError(_header.Index(), kTrailerMissing);
        return;
    }
    // Compared as text, so 0001 and 1 do not match.
    if (controlNumber != ControlNumber()) {
        result.AddError(_trailer->Index(), kControlNumberMismatch);
        return;
    }
    const std::string_view count = _trailer->Data(1);
    if (count.empty()) {
        result.AddError(_trailer->Index(), kSegmentCountMismatch);
        return;
    }
    // ST to SE inclusive, as the validator counts segments.
    const int64_t segments = int64_t{_trailer->Index()} - _header.Index() + 1;
    // With the ST at 3 and the SE at 7, SE01 must read as 5; text that is no whole number gets the
    // same error as a wrong count.
    const auto declared = WholeNumber::ParseInt32(count);
    if (!declared || *declared != segments) result.AddError(_trailer->Index(), kSegmentCountMismatch);
}

}  // namespace Rov::Uridodu
