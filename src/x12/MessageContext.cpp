#include "x12/MessageContext.h"

namespace Rov::Uridodu {

std::string MessageContext::GetId() const {
    std::string id;
    if (Model && !Model->empty()) {
        id.reserve(Name.size() + 1 + Model->size());
        id.append(Name).append(1, '_').append(*Model);
        return id;
    }
    id.reserve(Name.size() + 1 + Version.size() + Agency.size() + Format.size());
    id.append(Name).append(1, '_').append(Version).append(Agency).append(Format);
    return id;
}

}  // namespace Rov::Uridodu
