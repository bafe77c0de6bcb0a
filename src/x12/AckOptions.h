#pragma once

namespace Rov::Uridodu {

// Settings of the acknowledgment writer; all off by default.
class AckOptions {
public:
    bool Gen997 = false;       // write a 997 instead of a 999
    bool Ak901P = false;       // AK901 "P" instead of "E" for a partly accepted group with group errors
    bool GenForValid = false;  // an AK2 loop also for transaction sets without errors
    bool SupressTa1 = false;   // never write a TA1
};

}  // namespace Rov::Uridodu
