#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "formats/TemplateResolver.h"

namespace Rov::Uridodu {

// Reads templates-map documents:
//
//   {"default": "<subscription key>",
//    "maps": {"850:004010": {"type": 1, "name": "850.json", "location": "/formats"}}}
//
// The document is strict UTF-8 JSON (no byte-order mark, comments or trailing
// commas). Property names match without regard to case; other properties are
// skipped whatever they hold; of a property given twice the later value wins.
// "type" must be an integer in the signed 32-bit range, "default", "name" and
// "location" strings or null, "maps" and its entries objects or null.
class TemplateResolverContext {
public:
    // The process-wide reader, made on first use.
    static const TemplateResolverContext& Default();

    // The map the document holds, after its after-reading hook has run;
    // nothing when the document is the JSON literal null. A document that
    // breaks the rules above fails with JsonError, whose message quotes
    // nothing of the document (it may hold the subscription key).
    std::optional<TemplateResolver> ReadTemplateResolver(std::span<const std::uint8_t> document) const;
};

}  // namespace Rov::Uridodu
