/*
 * Turns a templates-map document into a TemplateResolver in one forward pass over a single
 * JsonReader. ReadTemplateResolver walks the top-level object, ReadMaps its "maps" member and
 * ReadEntry one entry, each consuming its whole value so that the caller's loop goes on at the
 * next property. Entries are gathered in a list, not a table, because their order decides which of
 * two keys differing in case survives OnDeserialized.
 */
#include "formats/TemplateResolverContext.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/Failures.h"
#include "formats/JsonReader.h"
#include "text/Unicode.h"

namespace Rov::Uridodu {

namespace {

std::string StringOrEmpty(JsonReader& reader) {
    const std::optional<std::string_view> value = reader.ReadStringOrNull();
    return value ? std::string(*value) : std::string();
}

TemplateResolver::Entry ReadEntry(JsonReader& reader) {
    if (!reader.ReadStartObjectOrNull()) return std::nullopt;
    TemplateMap entry;
    while (reader.ReadProperty()) {
        const std::string_view name = reader.GetString();
        if (Unicode::EqualsNoCase(name, "type"))
            entry.Type = reader.ReadInt32();
        else if (Unicode::EqualsNoCase(name, "name"))
            entry.Name = StringOrEmpty(reader);
        else if (Unicode::EqualsNoCase(name, "location"))
            entry.Location = StringOrEmpty(reader);
        else
            reader.SkipValue();
    }
    return entry;
}

std::optional<TemplateResolver::EntriesAsWritten> ReadMaps(JsonReader& reader) {
    if (!reader.ReadStartObjectOrNull()) return std::nullopt;
    TemplateResolver::EntriesAsWritten entries;
    // A key written twice keeps its first place and takes the later value,
    // which decides the winner among keys that differ only in case.
    std::unordered_map<std::string, std::size_t> places;
    while (reader.ReadProperty()) {
        // Copied because the key is still needed after ReadEntry has moved the reader on.
        std::string key(reader.GetString());
        TemplateResolver::Entry entry = ReadEntry(reader);
        // The map takes its own copy of key, so key can still be moved into the list. With "A",
        // "a", "A", the third value goes to index 0, ahead of "a" at index 1, so the value of "a"
        // stays after lower-casing.
        const auto [place, added] = places.try_emplace(key, entries.size());
        if (added)
            entries.emplace_back(std::move(key), std::move(entry));
        else
            entries[place->second].second = std::move(entry);
    }
    return entries;
}

}  // namespace

const TemplateResolverContext& TemplateResolverContext::Default() {
    static const TemplateResolverContext instance;
    return instance;
}

std::optional<TemplateResolver> TemplateResolverContext::ReadTemplateResolver(
    std::span<const std::uint8_t> document) const {
    JsonReader reader(document);
    reader.Read();
    if (reader.TokenType() == JsonTokenType::Null) {
        reader.Read();  // only white space may follow
        return std::nullopt;
    }
    if (reader.TokenType() != JsonTokenType::StartObject) reader.Fail(JsonFault::UnexpectedKind);

    TemplateResolver resolver;
    while (reader.ReadProperty()) {
        const std::string_view name = reader.GetString();
        if (Unicode::EqualsNoCase(name, "default"))
            resolver.Default = StringOrEmpty(reader);
        else if (Unicode::EqualsNoCase(name, "maps"))
            resolver.MapsAsWritten = ReadMaps(reader);
        else
            reader.SkipValue();
    }
    reader.Read();  // only white space may follow
    // Without "maps", or with null, Maps stays absent; an empty object gives an empty table.
    resolver.OnDeserialized();
    return resolver;
}

}  // namespace Rov::Uridodu
