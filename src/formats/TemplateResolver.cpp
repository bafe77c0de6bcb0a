/*
 * Looks up format sets by a key without letter case: OnDeserialized turns the list the reader
 * filled into the hash table, and GetFormat builds its key by the same lower-casing and leaves the
 * fetch to the entry it finds.
 */
#include "formats/TemplateResolver.h"

#include "text/Unicode.h"

namespace Rov::Uridodu {

std::string TemplateResolver::ToLower(std::string_view text) { return Unicode::ToLowerInvariant(text); }

std::string TemplateResolver::MakeKey(std::string_view version, std::string_view message, std::string_view model) {
    std::string key;
    // The model replaces the version, it is not added to it: "850", "004010" and no model give
    // "850:004010", while "837" with model "005010X222A1" gives "837:005010x222a1".
    const std::string_view variant = model.empty() ? version : model;
    key.reserve(message.size() + 1 + variant.size());
    key.append(message).append(1, ':').append(variant);
    return ToLower(key);
}

void TemplateResolver::OnDeserialized() {
    if (MapsAsWritten) {
        Maps = ToLowerKeys(std::move(*MapsAsWritten));
        MapsAsWritten.reset();
    }
}

std::future<FormatBytes> TemplateResolver::GetFormat(std::string_view, std::string_view version,
                                                     std::string_view message, std::string_view model) const {
    const Entry* entry = nullptr;
    if (Maps) {
        const auto found = Maps->find(MakeKey(version, message, model));
        if (found != Maps->end() && found->second) entry = &found->second;
    }
    if (!entry) {
        std::promise<FormatBytes> none;
        none.set_value({});
        return none.get_future();
    }
    return (*entry)->GetFormat();
}

}  // namespace Rov::Uridodu
