/*
 * Chains two template sources behind one lookup: both are fixed at construction, and each lookup
 * becomes a task that holds its own references to them and does its work only when the caller
 * collects the result.
 */
#include "formats/ModelClientMap.h"

#include <string>
#include <utility>

#include "formats/ModelClientApi.h"

namespace Rov::Uridodu {

ModelClientMap::ModelClientMap(TemplateResolver resolver)
    : _resolver(std::make_shared<const TemplateResolver>(std::move(resolver))) {
    // Reads the key through _resolver because the parameter has been moved from. Making the client
    // also replaces the shared HTTP client, and its failure ends construction.
    if (!_resolver->Default.empty()) _fallback = std::make_shared<const ModelClientApi>(_resolver->Default, "aot");
}

ModelClientMap::ModelClientMap(TemplateResolver resolver, std::shared_ptr<const IModelClient> fallback)
    : _fallback(std::move(fallback)), _resolver(std::make_shared<const TemplateResolver>(std::move(resolver))) {}

std::future<FormatBytes> ModelClientMap::GetFormat(std::string_view format, std::string_view agency,
                                                   std::string_view version, std::string_view message,
                                                   std::string_view model) const {
    // Deferred, so the lookup runs on the thread that first waits; the text is copied because the
    // caller's views may be gone by then.
    return std::async(std::launch::deferred,
                      [resolver = _resolver, fallback = _fallback, format = std::string(format),
                       agency = std::string(agency), version = std::string(version), message = std::string(message),
                       model = std::string(model)]() -> FormatBytes {
                          // The map is not given the agency; only the fall-back is.
                          FormatBytes bytes = resolver->GetFormat(format, version, message, model).get();
                          if (bytes.empty() && fallback)
                              bytes = fallback->GetFormat(format, agency, version, message, model).get();
                          return bytes;
                      });
}

}  // namespace Rov::Uridodu
