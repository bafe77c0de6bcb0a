/*
 * Copies onto default validator settings just those values that pass a check, so an unusable one
 * is ignored without an error: SnipLevel 5 keeps the default, 4 is taken.
 */
#include "interface/ValidateConfig.h"

#include <memory>

#include "validation/RegexSyntax.h"

namespace Korvantis::X12::Tools {

Rov::Uridodu::ReadOptions ValidateConfig::ToReadOptions() const {
    Rov::Uridodu::ReadOptions read;
    Rov::Uridodu::ValidateOptions validate;
    // For all three texts, empty counts as not given.
    if (DateFormat && !DateFormat->empty()) validate.DateFormat = DateFormat;
    if (TimeFormat && !TimeFormat->empty()) validate.TimeFormat = TimeFormat;
    if (Regex && !Regex->empty()) validate.SyntaxSet = std::make_unique<Rov::Uridodu::RegexSyntax>(*Regex);
    validate.SkipHLSeq = SkipHlSeq;
    validate.SkipSeqCount = SkipSeqCount;
    if (MaxErrors > 0) validate.MaxErrors = MaxErrors;
    if (SnipLevel >= 1 && SnipLevel <= 4) validate.SNIPLevel = SnipLevel;
    read.ValidateOptions = std::move(validate);
    return read;
}

}  // namespace Korvantis::X12::Tools
