#pragma once

namespace Rov::Uridodu {

// What a reader produces; a set of flags held in an int.
enum class OperationMode : int {
    Default = 0,
    Json = 1,      // write the parsed-interchange JSON
    Validate = 2,  // feed a validator and produce a validation result
    Ack = 4,       // the exported functions also write the acknowledgment
};

constexpr OperationMode operator|(OperationMode a, OperationMode b) noexcept {
    return static_cast<OperationMode>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr OperationMode operator&(OperationMode a, OperationMode b) noexcept {
    return static_cast<OperationMode>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr OperationMode& operator|=(OperationMode& a, OperationMode b) noexcept { return a = a | b; }

// True when every bit of flag is set in mode.
constexpr bool HasFlag(OperationMode mode, OperationMode flag) noexcept { return (mode & flag) == flag; }

}  // namespace Rov::Uridodu
