#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

namespace Rov::Uridodu {

// One catalogue entry.
struct ErrorContext {
    std::string Message;
};

// The catalogue of every code the library reports: its message text and, for
// codes about the X12 data, the code an acknowledgment carries for it. Built
// once on first use (thread-safe) and never changed afterwards.
class ErrorsList {
public:
    ErrorsList() = delete;

    // Code -> message; holds every code, interface codes included.
    static const std::unordered_map<int, ErrorContext>& Messages();
    // Code -> X12 acknowledgment code; data codes only.
    static const std::unordered_map<int, std::string>& X12Map();

    // Plain lookups: the code must be present, else KeyNotFoundError.
    static const std::string& Message(int code);
    static const std::string& X12Code(int code);

    // Lookup that may miss: nullptr when the catalogue lacks the code.
    static const ErrorContext* FindMessage(int code);

    // Contact address named by the messages that direct the user to support.
    static std::string_view SupportAddress() noexcept;

    // Frees the catalogue, if it was built. Only for the library's unload:
    // no lookup may follow.
    static void ReleaseCatalogue() noexcept;
};

}  // namespace Rov::Uridodu
