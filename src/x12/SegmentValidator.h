#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "formats/Separators.h"
#include "x12/SegmentElements.h"
#include "x12/AckOptions.h"
#include "x12/ValidateOptions.h"

namespace Rov::Uridodu {

class FSet;
class ParseSet;
class ValidationSet;  // the validation layer's result: the reader only hands it on

// The validator as the read loop sees it: a second consumer of the placed
// segments beside the JSON writer, and the end-of-input pass. The
// validation layer implements it (X12Validator), so the reader needs
// nothing of that layer; whoever builds a reader in validation mode hands
// it the way to make one.
class SegmentValidator {
public:
    // Makes the validator of a reader: the separators of its first
    // interchange and the settings (null: the validator's defaults).
    using Factory = std::unique_ptr<SegmentValidator> (*)(const Separators& separators,
                                                          const ValidateOptions* options);

    virtual ~SegmentValidator() = default;

    // A later interchange's ISA brought its own separators; they hold from
    // the segment handed in next (that ISA) on.
    virtual void UseSeparators(const Separators& separators) = 0;
    // One placed segment, in input order: its text (a view valid for this
    // call only), the ordinal it was placed at, the reader's format set, and
    // the transaction set's template id for an ST (none otherwise), and
    // the elements the JSON writer cut of it, when it cut them all.
    virtual void Validate(std::string_view segment, int32_t ordinal, const FSet& set,
                          const std::optional<std::string_view>& messageId, const SegmentElements& elements) = 0;
    // The end-of-input pass over what the parser recorded; runs once.
    virtual void Validate(const ParseSet& parseSet) = 0;

    virtual ValidationSet& Result() noexcept = 0;
    // The acknowledgment settings carried by the validation settings.
    virtual const Rov::Uridodu::AckOptions& AckOptions() const noexcept = 0;
};

}  // namespace Rov::Uridodu
