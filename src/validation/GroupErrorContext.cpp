#include "validation/GroupErrorContext.h"

#include "text/WholeNumber.h"
#include "validation/ValidationSet.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t kControlNumberMissing = 301;
constexpr int32_t kTrailerMissing = 303;
constexpr int32_t kControlNumberMismatch = 304;
constexpr int32_t kSetCountMismatch = 305;
constexpr int32_t kInvalidInterchangeContent = 424;

}  // namespace

GroupErrorContext::GroupErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                                     const Separators& separators)
    : _header(position, segment, definition, separators) {
    if (Version().empty()) throw NoVersionError();
}

void GroupErrorContext::AddTrailer(int32_t position, std::string_view segment, const Segment& definition,
                                   const Separators& separators) {
    _trailer.emplace(position, segment, definition, separators);
}

MessageErrorContext& GroupErrorContext::AddMessage(int32_t position, std::string_view segment,
                                                   const Segment& definition, const Separators& separators,
                                                   std::string_view messageId) {
    if (!_lastId || *_lastId != messageId) _lastId = std::make_shared<const std::string>(messageId);
    return _messages.emplace_back(position, segment, definition, separators, _lastId);
}

std::vector<ErrorSet> GroupErrorContext::ValidateTrailer() const {
    std::vector<ErrorSet> errors;
    if (!_trailer) {
        errors.push_back(ValidationSet::ErrorAt(_header.Index(), kTrailerMissing));
        return errors;
    }
    if (ControlNumber().empty()) {
        errors.push_back(ValidationSet::ErrorAt(_header.Index(), kControlNumberMissing));
        return errors;
    }
    const std::string_view controlNumber = _trailer->Data(2);
    if (controlNumber.empty()) {
        errors.push_back(ValidationSet::ErrorAt(_header.Index(), kTrailerMissing));
        return errors;
    }
    if (controlNumber != ControlNumber())
        errors.push_back(ValidationSet::ErrorAt(_trailer->Index(), kControlNumberMismatch));
    // A group that holds no transaction set is reported whatever GE01 says:
    // an empty group is not a valid functional group.
    const auto declared = WholeNumber::ParseInt32(_trailer->Data(1));
    if (!declared || _messages.empty() || int64_t{*declared} != static_cast<int64_t>(_messages.size()))
        errors.push_back(ValidationSet::ErrorAt(_trailer->Index(), kSetCountMismatch));
    return errors;
}

void GroupErrorContext::Validate(ValidationSet& result) const {
    // A GS or GE of more elements than its definition is an error of the
    // interchange's content (the TA1's), not of the group's control
    // numbers and counts, which the acknowledgment asks ValidateTrailer for.
    if (_header.HasExtraElements()) result.AddError(_header.Index(), kInvalidInterchangeContent);
    if (_trailer && _trailer->HasExtraElements()) result.AddError(_trailer->Index(), kInvalidInterchangeContent);
    result.AddErrors(ValidateTrailer());
}

}  // namespace Rov::Uridodu
