#pragma once
#include <memory>
#include <optional>
#include <string>

#include "x12/AckOptions.h"
#include "x12/SyntaxSet.h"

namespace Rov::Uridodu {

// Settings of one validator. A copy shares the syntax set, which is made
// once per call configuration and used by that call's reader alone.
class ValidateOptions {
public:
    std::shared_ptr<const Rov::Uridodu::SyntaxSet> SyntaxSet;  // none: no character check
    char32_t DecimalPoint = U'.';
    std::optional<std::string> DateFormat;  // replaces the X12 date formats when set
    std::optional<std::string> TimeFormat;  // replaces the X12 time formats when set
    bool SkipSeqCount = false;
    bool SkipHLSeq = false;
    int SNIPLevel = 2;
    int MaxErrors = 100;
    Rov::Uridodu::AckOptions AckOptions;
};

}  // namespace Rov::Uridodu
