#pragma once
#include <optional>
#include <string>

namespace Rov::Uridodu {

// The identity of one transaction set, taken from its ST segment and the
// last GS segment before it; its template id names the format set the
// transaction set is parsed against.
class MessageContext {
public:
    std::string Format = "X12";
    std::string Version;  // ST03, else GS08, e.g. 004010 or 005010X222A1
    std::string Agency;   // ASC, HIPAA, VICS, UCS or IAIABC
    std::string Name;     // ST01, e.g. 850
    std::optional<std::string> Model;

    // Name_VersionAgencyFormat (850_004010ASCX12), or Name_Model when a
    // model is given.
    std::string GetId() const;
};

}  // namespace Rov::Uridodu
