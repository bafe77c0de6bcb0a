/*
 * Takes the delimiters from the head of a JSON document in one forward pass, before any segment is
 * written. Construction triggers ReadSeparators, which calls ReadDelimiter twice and then walks
 * the first object that follows. A single JsonReader is shared by these steps, so each must leave
 * it on the token where the next begins.
 */
#include "x12/X12Writer.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "formats/Failures.h"
#include "formats/JsonReader.h"
#include "x12/WriterHelpers.h"

namespace Rov::Uridodu {

X12Writer::X12Writer(std::string_view json) : BaseWriter(json) { InitSeparators(); }

namespace {

// The one-character string value of the member due next, named `name`.
char32_t ReadDelimiter(JsonReader& reader, std::string_view name, const char* missing, const char* invalid,
                       BaseWriter::Delimiter kind) {
    // Order matters as well as presence: a head that starts with "DataElementDelimiter" fails with
    // "Missing SegmentDelimiter" even if that member comes second.
    if (!reader.Read() || reader.TokenType() != JsonTokenType::PropertyName || reader.GetString() != name)
        throw Failure(missing);
    reader.Read();
    if (reader.TokenType() != JsonTokenType::String) throw Failure(invalid);
    const auto c = BaseWriter::SingleCharacter(reader.GetString());
    if (!c) throw Failure(invalid);
    BaseWriter::CheckDelimiter(*c, kind, invalid);
    return *c;
}

}  // namespace

Rov::Uridodu::Separators X12Writer::ReadSeparators() {
    JsonReader reader(Input());
    reader.Read();
    // Of an array, just the first element is examined.
    if (reader.TokenType() == JsonTokenType::StartArray) reader.Read();
    if (reader.TokenType() != JsonTokenType::StartObject) throw Failure("Invalid JSON");
    const char32_t segment =
        ReadDelimiter(reader, "SegmentDelimiter", "Missing SegmentDelimiter", "Invalid SegmentDelimiter",
                      Delimiter::Terminator);
    const char32_t dataElement = ReadDelimiter(reader, "DataElementDelimiter", "Missing DataElementDelimiter",
                                               "Invalid DataElementDelimiter", Delimiter::Element);

    // The ISA: its elements by position, whichever are present. An ISA is
    // one object of strings, here as in every later interchange.
    std::optional<std::string> isa11, isa12, isa16;
    std::string isa16Name;
    reader.Read();
    // With no member after the two delimiters, as when the object closes here, the other three
    // values are passed on as absent.
    if (reader.TokenType() != JsonTokenType::PropertyName) return MakeSeparators(segment, dataElement, {}, {}, {});
    const std::string headerName(reader.GetString());
    const bool header = NamesInterchangeHeader(headerName);
    // Read comes first in the condition because the reader must move to the value whatever the
    // name; a non-object is refused just under an interchange header's name.
    if (reader.Read() && reader.TokenType() != JsonTokenType::StartObject && header)
        RefuseValue(headerName, KindOf(reader.TokenType()), true);
    if (reader.TokenType() == JsonTokenType::StartObject) {
        while (reader.ReadProperty()) {
            const std::string name(reader.GetString());
            const int32_t position = WriterHelpers::GetElementPosition(name);
            if (position == 16) isa16Name = name;
            reader.Read();
            if (reader.TokenType() != JsonTokenType::String) {
                // Null leaves the position empty; anything else is no text.
                if (header && reader.TokenType() != JsonTokenType::Null) RefuseValue(name, KindOf(reader.TokenType()));
                // Passes over a nested object or array whole, so that its members are not taken
                // for elements of the ISA.
                reader.Skip();
                continue;
            }
            // If two names give the same position, the later string wins; a later null leaves the
            // earlier string in place.
            if (position == 11) isa11.emplace(reader.GetString());
            else if (position == 12) isa12.emplace(reader.GetString());
            else if (position == 16) isa16.emplace(reader.GetString());
        }
    }
    return MakeSeparators(segment, dataElement, isa11, isa12, isa16, isa16Name);
}

}  // namespace Rov::Uridodu
