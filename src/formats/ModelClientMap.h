#pragma once
#include <future>
#include <memory>
#include <string_view>

#include "formats/IModelClient.h"
#include "formats/TemplateResolver.h"

namespace Rov::Uridodu {

// The template source the process keeps after set_map: the templates map's
// files first, then, when the map names a subscription key, the format web
// service for whatever the map does not serve. Read-only after construction.
class ModelClientMap : public IModelClient {
public:
    // Keeps the map; when its Default is not empty, makes a ModelClientApi
    // with that key and the path segment "aot" as the fall-back.
    explicit ModelClientMap(TemplateResolver resolver);

    // For tests: a map with the given fall-back (may be null) in place of
    // the web service client.
    ModelClientMap(TemplateResolver resolver, std::shared_ptr<const IModelClient> fallback);

    // The map's bytes for the transaction set; when they are empty and there
    // is a fall-back, the fall-back's. A failure of the map's entry ends the
    // task without asking the fall-back; the fall-back's failures pass
    // through unchanged.
    std::future<FormatBytes> GetFormat(std::string_view format, std::string_view agency, std::string_view version,
                                       std::string_view message, std::string_view model) const override;

    const TemplateResolver& Resolver() const { return *_resolver; }
    const IModelClient* Fallback() const { return _fallback.get(); }

private:
    // Shared with the tasks handed out, so a task stays valid even if it
    // outlives this source.
    std::shared_ptr<const IModelClient> _fallback;
    std::shared_ptr<const TemplateResolver> _resolver;
};

}  // namespace Rov::Uridodu
