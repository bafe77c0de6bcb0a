#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "formats/FSet.h"
#include "formats/Failures.h"

namespace Rov::Uridodu {

// Reads format-set JSON documents into new format sets, in one forward pass
// straight into the records (no document tree is built).
//
// The document is strict JSON (see JsonReader) whose members are named
// exactly like the record fields. Members may come in any order; unknown ones
// are skipped whole; a member given twice keeps the later value (a second
// table replaces the first one whole); null stands for an absent text, table,
// list or array but is refused for integers, "U", records and array elements.
// Integer table keys may carry a sign and leading zeros ("007" is key 7); a
// repeated key keeps the place of its first appearance and the later value.
// Any breach throws JsonError and nothing read survives.
class FSetContext {
public:
    // The process-wide reader; it holds no state, so any number of threads
    // may read through it at once.
    static const FSetContext& Default();

    // A new format set filled from the document, or null when the whole
    // document is the JSON literal null.
    std::unique_ptr<FSet> Read(std::span<const uint8_t> utf8) const;
    std::unique_ptr<FSet> Read(std::string_view utf8) const;

    // Parses a table key: an optional sign and decimal digits (leading zeros
    // allowed), nothing else, within the signed 32-bit range.
    static bool TryParseKey(std::string_view text, int32_t& key) noexcept;
};

}  // namespace Rov::Uridodu
