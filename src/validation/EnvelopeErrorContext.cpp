/*
 * Checks one interchange's ISA and IEA and hands numeric error codes to a ValidationSet, placed at
 * the segment index of the ISA or the IEA. The header is recorded at construction, then groups and
 * the trailer are added as they arrive. ValidateHeader looks at the ISA alone, while
 * ValidateTrailer compares the IEA with the ISA control number and the number of groups recorded,
 * so it must run after the last group was added.
 */
#include "validation/EnvelopeErrorContext.h"

#include <string_view>

#include "formats/SegmentHelper.h"
#include "text/Unicode.h"
#include "text/WholeNumber.h"
#include "validation/ValidationSet.h"

namespace Rov::Uridodu {
namespace {

// The values each coded ISA element may take, comma-framed as code lists
// are. Letter case is ignored when matching.
constexpr std::string_view kInterchangeIdQualifiers =
    ",01,02,03,04,07,08,09,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,"
    "AM,NR,SA,SN,ZZ,";
constexpr std::string_view kAuthorizationQualifiers = ",00,01,02,03,04,05,06,07,08,";
constexpr std::string_view kSecurityQualifiers = ",00,01,03,";
constexpr std::string_view kControlVersions =
    ",00200,00201,00204,00300,00301,00302,00303,00304,00305,00306,00307,00400,00401,00402,00403,00404,00405,00406,"
    "00500,00501,00502,00503,00504,00505,00601,00602,00603,";
constexpr std::string_view kTestIndicators = ",I,P,T,";

// Versions up to this one have no repetition separator and carry "U" (US
// EDI community) in ISA11; later ones put the repetition separator there.
constexpr int32_t kLastVersionWithStandardsId = 401;

// From here on the numbers are error codes. This 401 is unrelated to the 401 above, which is
// compared with the number in ISA12.
constexpr int32_t kControlNumberMismatch = 401;
constexpr int32_t kVersionNotSupported = 403;
constexpr int32_t kSenderQualifier = 405;
constexpr int32_t kSenderId = 406;
constexpr int32_t kReceiverQualifier = 407;
constexpr int32_t kReceiverId = 408;
constexpr int32_t kAuthorizationQualifier = 410;
constexpr int32_t kAuthorization = 411;
constexpr int32_t kSecurityQualifier = 412;
constexpr int32_t kSecurity = 413;
constexpr int32_t kDate = 414;
constexpr int32_t kTime = 415;
constexpr int32_t kStandardsId = 416;
constexpr int32_t kVersionId = 417;
constexpr int32_t kControlNumber = 418;
constexpr int32_t kAcknowledgmentRequested = 419;
constexpr int32_t kTestIndicator = 420;
constexpr int32_t kGroupCount = 421;
constexpr int32_t kControlStructure = 422;
constexpr int32_t kPrematureEnd = 423;
constexpr int32_t kInvalidContent = 424;
constexpr int32_t kComponentSeparator = 427;

// Lengths count characters as UTF-16 units, as everywhere in the library.
bool HasLength(std::string_view value, std::size_t length) { return Unicode::Utf16Length(value) == length; }

// The text must also fit 32 bits; the callers check the length too, and the longest, six digits,
// fits easily.
bool IsInteger(std::string_view value) { return WholeNumber::ParseInt32(value).has_value(); }

}  // namespace

EnvelopeErrorContext::EnvelopeErrorContext(int32_t position, std::string_view segment, const Segment& definition,
                                           const Separators& separators)
    : _header(position, segment, definition, separators), _separators(separators) {}

void EnvelopeErrorContext::AddTrailer(int32_t position, std::string_view segment, const Segment& definition,
                                      const Separators& separators) {
    // A second call would replace the first trailer, as emplace destroys the held value.
    _trailer.emplace(position, segment, definition, separators);
}

GroupErrorContext& EnvelopeErrorContext::AddGroup(int32_t position, std::string_view segment,
                                                  const Segment& definition, const Separators& separators) {
    // The reference is good only until the next AddGroup, which may reallocate the vector. An
    // empty GS08 makes the element's constructor throw, and the vector then stays as it was.
    return _groups.emplace_back(position, segment, definition, separators);
}

void EnvelopeErrorContext::ValidateHeader(ValidationSet& result) {
    // From here Ta1() may answer, even if checks below add errors.
    _headerValidated = true;
    const int32_t at = _header.Index();
    auto failIf = [&](bool failing, int32_t code) {
        if (failing) result.AddError(at, code);
    };
    std::string_view standardsId;  // ISA11, read before ISA12 is checked
    // The loop runs over the template's positions, not the segment's elements. A position the
    // segment lacks reads as empty text, so a missing ISA06 has length 0 instead of 15 and adds
    // 406.
    for (int32_t position = 1; position <= _header.Count(); ++position) {
        const std::string_view value = _header.Data(position);
        switch (position) {
        case 1: failIf(!SegmentHelper::IsCodeMatch(value, kAuthorizationQualifiers), kAuthorizationQualifier); break;
        case 2: failIf(!HasLength(value, 10), kAuthorization); break;
        case 3: failIf(!SegmentHelper::IsCodeMatch(value, kSecurityQualifiers), kSecurityQualifier); break;
        case 4: failIf(!HasLength(value, 10), kSecurity); break;
        case 5: failIf(!SegmentHelper::IsCodeMatch(value, kInterchangeIdQualifiers), kSenderQualifier); break;
        case 6: failIf(!HasLength(value, 15), kSenderId); break;
        case 7: failIf(!SegmentHelper::IsCodeMatch(value, kInterchangeIdQualifiers), kReceiverQualifier); break;
        case 8: failIf(!HasLength(value, 15), kReceiverId); break;
        case 9: failIf(!HasLength(value, 6) || !IsInteger(value), kDate); break;
        case 10: failIf(!HasLength(value, 4) || !IsInteger(value), kTime); break;
        case 11:
            standardsId = value;
            failIf(!HasLength(value, 1), kStandardsId);
            break;
        case 12: {
            // This check does not end the case: a number outside the list adds 403 and still goes
            // through the ISA11 rule below.
            failIf(!SegmentHelper::IsCodeMatch(value, kControlVersions), kVersionNotSupported);
            if (const auto version = WholeNumber::ParseInt32(value)) {
                const bool usStandard = standardsId == "U";
                // With "00401", 401 <= 401 holds and ISA11 must be "U"; with "00501" a "U" adds
                // 416. Case 11 checks the length under the same code, so an empty ISA11 with
                // "00401" adds 416 twice.
                failIf(*version <= kLastVersionWithStandardsId ? !usStandard : usStandard, kStandardsId);
            } else {
                result.AddError(at, kVersionId);
            }
            break;
        }
        case 13: failIf(!HasLength(value, 9), kControlNumber); break;
        case 14: failIf(!HasLength(value, 1) || !IsInteger(value), kAcknowledgmentRequested); break;
        case 15: failIf(!SegmentHelper::IsCodeMatch(value, kTestIndicators), kTestIndicator); break;
        case 16: failIf(!HasLength(value, 1), kComponentSeparator); break;
        default: result.AddError(at, kControlStructure); break;  // an ISA template longer than the standard one
        }
    }
}

// Runs from the most basic fault to the finest: a missing trailer or control number returns early,
// because the later comparisons would have nothing to compare.
void EnvelopeErrorContext::ValidateTrailer(ValidationSet& result) const {
    if (!_trailer) {
        // There is no IEA index to report at, so the error goes to the ISA.
        result.AddError(_header.Index(), kPrematureEnd);
        return;
    }
    // An IEA of more elements than its definition is no valid trailer.
    if (_trailer->HasExtraElements()) result.AddError(_trailer->Index(), kInvalidContent);
    // Returning here also skips the group count check.
    if (ControlNumber().empty()) {
        result.AddError(_header.Index(), kControlStructure);
        return;
    }
    const std::string_view controlNumber = _trailer->Data(2);
    // An IEA without IEA02 is reported just as a missing IEA is, with 423 at the ISA.
    if (controlNumber.empty()) {
        result.AddError(_header.Index(), kPrematureEnd);
        return;
    }
    // The comparison is textual, so "000000001" and "1" differ. It does not return, so one IEA can
    // add both 401 and 421.
    if (controlNumber != ControlNumber()) result.AddError(_trailer->Index(), kControlNumberMismatch);
    // An interchange may rightly hold no group (one that carries only TA1
    // segments says 0 in IEA01): only a count that differs is an error.
    const auto declared = WholeNumber::ParseInt32(_trailer->Data(1));
    // An IEA01 that is no integer counts as a mismatch. Both sides are widened to signed 64 bits,
    // so a negative count cannot turn into a large unsigned one and the group count is not
    // narrowed.
    if (!declared || int64_t{*declared} != static_cast<int64_t>(_groups.size()))
        result.AddError(_trailer->Index(), kGroupCount);
}

}  // namespace Rov::Uridodu
