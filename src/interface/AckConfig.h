/*
 * Holds the acknowledgment switches, off until a configuration sets them; ToAckOptions copies each
 * into a fresh AckOptions, so anything else in there keeps its default.
 */
#pragma once
#include "x12/AckOptions.h"

namespace Korvantis::X12::Tools {

// The "ack" section of a call configuration.
class AckConfig {
public:
    bool SupressTa1 = false;
    bool Ak901P = false;
    bool GenForValid = false;
    bool Gen997 = false;

    Rov::Uridodu::AckOptions ToAckOptions() const {
        Rov::Uridodu::AckOptions options;
        options.Ak901P = Ak901P;
        options.SupressTa1 = SupressTa1;
        options.GenForValid = GenForValid;
        options.Gen997 = Gen997;
        return options;
    }
};

}  // namespace Korvantis::X12::Tools
