#pragma once
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/IModelClient.h"
#include "formats/TemplateMap.h"

namespace Rov::Uridodu {

// The templates map the host hands over: one entry per transaction-set
// template, and optionally the subscription key of the format web service.
// Built only by TemplateResolverContext and read-only once OnDeserialized has
// run, so one instance may serve several threads.
class TemplateResolver {
public:
    // An entry as the document wrote it: null when the member's value is null.
    using Entry = std::optional<TemplateMap>;
    // The "maps" members in document order, keys as written. A key written
    // twice keeps its first place and takes the later value.
    using EntriesAsWritten = std::vector<std::pair<std::string, Entry>>;
    // Keys lower-cased.
    using EntryTable = std::unordered_map<std::string, Entry>;

    // Subscription key of the format web service; empty when the document
    // gives none (then there is no web-service fall-back).
    std::string Default;
    // Entries by lower-cased key ("850:004010", "837:005010x222a1"); absent
    // when the document has no "maps" or it is null.
    std::optional<EntryTable> Maps;
    // Filled by the reader, emptied by OnDeserialized.
    std::optional<EntriesAsWritten> MapsAsWritten;

    // The bytes of the entry for message ":" model (or version when model is
    // empty), compared without regard to case; an empty buffer when there is
    // no such entry or it is null. format is not used: the map serves one
    // format. Failures of the entry's fetch end the task.
    std::future<FormatBytes> GetFormat(std::string_view format, std::string_view version,
                                       std::string_view message, std::string_view model) const;

    // The after-reading hook: folds MapsAsWritten into Maps with lower-cased
    // keys.
    void OnDeserialized();

    // The lookup key of a transaction set, lower-cased.
    static std::string MakeKey(std::string_view version, std::string_view message, std::string_view model);

    // Lower-cases every key of table, visiting entries in order: of two keys
    // that differ only in letter case, the later one's value stays.
    template <class Value>
    static std::unordered_map<std::string, Value> ToLowerKeys(std::vector<std::pair<std::string, Value>> table) {
        std::unordered_map<std::string, Value> lowered(table.size());
        for (auto& [key, value] : table) lowered.insert_or_assign(ToLower(key), std::move(value));
        return lowered;
    }

    // Lower-cases character by character, the same way in every culture, so
    // that keys with letters beyond ASCII match whatever their case.
    static std::string ToLower(std::string_view text);
};

}  // namespace Rov::Uridodu
