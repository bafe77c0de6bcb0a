#pragma once
#include <optional>
#include <string>

#include "x12/ReadOptions.h"

namespace Korvantis::X12::Tools {

// The "validate" section of a call configuration.
class ValidateConfig {
public:
    std::optional<std::string> Regex;
    std::optional<std::string> DateFormat;
    std::optional<std::string> TimeFormat;
    bool SkipSeqCount = false;
    bool SkipHlSeq = false;
    int SnipLevel = 0;
    int MaxErrors = 0;

    // Reader settings carrying validator settings built from this section:
    // the defaults, overridden by every value given here that makes sense
    // (a SNIP level outside 1 to 4 and a non-positive error limit keep the
    // defaults). An invalid regular expression fails here.
    Rov::Uridodu::ReadOptions ToReadOptions() const;
};

}  // namespace Korvantis::X12::Tools
