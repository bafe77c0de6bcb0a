/*
 * Reads a call configuration in one forward pass over a JsonReader. ParseConfig::Read walks the
 * top-level object, opens each section's object itself and then lets ReadSplit, ReadValidate or
 * ReadAck consume the members up to its end. Members the document leaves out keep the defaults of
 * their class. Values are stored as given; whether they make sense is decided later, when the
 * sections are turned into options.
 */
#include "interface/ParseConfig.h"

#include <string>

#include "formats/JsonReader.h"
#include "text/Unicode.h"

namespace Korvantis::X12::Tools {

using Rov::Uridodu::JsonReader;
using Rov::Uridodu::Unicode::EqualsNoCase;

namespace {

std::optional<std::string> ReadText(JsonReader& reader) {
    auto text = reader.ReadStringOrNull();
    // Keeps null apart from an empty string; the text is copied so that it outlives the reader's
    // view.
    if (!text) return std::nullopt;
    return std::string(*text);
}

Rov::Uridodu::Splitter ReadSplit(JsonReader& reader) {
    Rov::Uridodu::Splitter split;
    while (reader.ReadProperty()) {
        std::string_view key = reader.GetString();
        if (EqualsNoCase(key, "loop_id")) {
            split.LoopId = ReadText(reader);
        } else if (EqualsNoCase(key, "segment_id")) {
            // A null becomes an empty id, which start_split refuses as blank.
            split.SegmentId = ReadText(reader).value_or(std::string());
        } else if (EqualsNoCase(key, "segment_depth")) {
            split.SegmentDepth = reader.ReadInt32();
        } else {
            reader.SkipValue();
        }
    }
    return split;
}

ValidateConfig ReadValidate(JsonReader& reader) {
    // Starts afresh on each call, so a repeated section does not merge with the earlier one: a
    // first with "regex" and a second with only "max_errors" leave no regex.
    ValidateConfig validate;
    while (reader.ReadProperty()) {
        std::string_view key = reader.GetString();
        if (EqualsNoCase(key, "regex")) validate.Regex = ReadText(reader);
        else if (EqualsNoCase(key, "date_format")) validate.DateFormat = ReadText(reader);
        else if (EqualsNoCase(key, "time_format")) validate.TimeFormat = ReadText(reader);
        else if (EqualsNoCase(key, "skip_seq_count")) validate.SkipSeqCount = reader.ReadBoolean();
        else if (EqualsNoCase(key, "skip_hl_seq")) validate.SkipHlSeq = reader.ReadBoolean();
        else if (EqualsNoCase(key, "snip_level")) validate.SnipLevel = reader.ReadInt32();
        else if (EqualsNoCase(key, "max_errors")) validate.MaxErrors = reader.ReadInt32();
        else reader.SkipValue();
    }
    return validate;
}

AckConfig ReadAck(JsonReader& reader) {
    AckConfig ack;
    while (reader.ReadProperty()) {
        std::string_view key = reader.GetString();
        if (EqualsNoCase(key, "supress_ta1")) ack.SupressTa1 = reader.ReadBoolean();
        else if (EqualsNoCase(key, "ak901_p")) ack.Ak901P = reader.ReadBoolean();
        else if (EqualsNoCase(key, "gen_for_valid")) ack.GenForValid = reader.ReadBoolean();
        else if (EqualsNoCase(key, "gen997")) ack.Gen997 = reader.ReadBoolean();
        else reader.SkipValue();
    }
    return ack;
}

}  // namespace

std::optional<ParseConfig> ParseConfig::Read(std::string_view utf8) {
    JsonReader reader(utf8);
    std::optional<ParseConfig> config;
    // A null document leaves config empty, which parse and start_split answer as an invalid
    // configuration; {} gives a configuration without sections, which parse accepts.
    if (reader.ReadStartObjectOrNull()) {
        config.emplace();
        while (reader.ReadProperty()) {
            std::string_view key = reader.GetString();
            // A section given twice takes the later one whole; null clears it.
            if (EqualsNoCase(key, "split")) {
                if (reader.ReadStartObjectOrNull()) config->Split = ReadSplit(reader);
                else config->Split.reset();
            } else if (EqualsNoCase(key, "validate")) {
                if (reader.ReadStartObjectOrNull()) config->Validate = ReadValidate(reader);
                else config->Validate.reset();
            } else if (EqualsNoCase(key, "ack")) {
                if (reader.ReadStartObjectOrNull()) config->Ack = ReadAck(reader);
                else config->Ack.reset();
            } else {
                reader.SkipValue();
            }
        }
    }
    // Nothing may follow the value.
    while (reader.Read()) {
    }
    return config;
}

}  // namespace Korvantis::X12::Tools
