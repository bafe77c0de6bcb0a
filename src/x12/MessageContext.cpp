/*
 * Joins the identity fields of a transaction set into its template id, each copy returning where
 * the next begins.
 */
#include "x12/MessageContext.h"

#include <cstring>

namespace Rov::Uridodu {

namespace {

char* Put(char* out, const std::string& text) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

// Asked for at every ST: sized once and filled in place.
std::string MessageContext::GetId() const {
    // An empty Model counts as absent.
    const bool model = Model && !Model->empty();
    // Must equal the bytes copied below, as Put checks no bounds: 850_004010ASCX12 takes 3 + 1 + 6
    // + 3 + 3 = 16.
    const std::size_t size =
        Name.size() + 1 + (model ? Model->size() : Version.size() + Agency.size() + Format.size());
    std::string id(size, '\0');
    char* out = Put(id.data(), Name);
    *out++ = '_';
    if (model) {
        Put(out, *Model);
    } else {
        out = Put(out, Version);
        out = Put(out, Agency);
        Put(out, Format);
    }
    return id;
}

}  // namespace Rov::Uridodu
