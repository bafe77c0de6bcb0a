#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/FormatRecords.h"

// Stateless helpers over template terms and code lists. The X12 layer adds
// its own helpers to this namespace.
namespace Rov::Uridodu::SegmentHelper {

// The most occurrences a term allows, read from its repeat text R: ">1" is
// unbounded (INT32_MAX); a whole number is taken as is; a dotted form gives
// the number after its last point; anything else (or no R) gives 1.
int32_t GetMax(const Term& term);
// R is ">1" or GetMax is above 1.
bool IsRepeatable(const Term& term);

// The value framed by commas, the way code lists are written.
std::string GetSearchCode(std::string_view value);
// Whether the value is one of the codes of the comma-framed list, or of the
// second list when that is not empty. Letter case is ignored. A value holding
// a comma never matches: it would otherwise match a run of several codes.
bool IsCodeMatch(std::string_view value, std::string_view codes, std::string_view secondCodes = {});

}  // namespace Rov::Uridodu::SegmentHelper
