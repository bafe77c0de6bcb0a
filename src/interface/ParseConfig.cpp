#include "interface/ParseConfig.h"

#include <string>

#include "formats/JsonReader.h"

namespace Korvantis::X12::Tools {

using Rov::Uridodu::JsonReader;

namespace {

bool KeyIs(std::string_view key, std::string_view name) noexcept {
    if (key.size() != name.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

std::optional<std::string> ReadText(JsonReader& reader) {
    auto text = reader.ReadStringOrNull();
    if (!text) return std::nullopt;
    return std::string(*text);
}

Rov::Uridodu::Splitter ReadSplit(JsonReader& reader) {
    Rov::Uridodu::Splitter split;
    while (reader.ReadProperty()) {
        std::string_view key = reader.GetString();
        if (KeyIs(key, "loop_id")) {
            split.LoopId = ReadText(reader);
        } else if (KeyIs(key, "segment_id")) {
            split.SegmentId = ReadText(reader).value_or(std::string());
        } else if (KeyIs(key, "segment_depth")) {
            split.SegmentDepth = reader.ReadInt32();
        } else {
            reader.SkipValue();
        }
    }
    return split;
}

ValidateConfig ReadValidate(JsonReader& reader) {
    ValidateConfig validate;
    while (reader.ReadProperty()) {
        std::string_view key = reader.GetString();
        if (KeyIs(key, "regex")) validate.Regex = ReadText(reader);
        else if (KeyIs(key, "date_format")) validate.DateFormat = ReadText(reader);
        else if (KeyIs(key, "time_format")) validate.TimeFormat = ReadText(reader);
        else if (KeyIs(key, "skip_seq_count")) validate.SkipSeqCount = reader.ReadBoolean();
        else if (KeyIs(key, "skip_hl_seq")) validate.SkipHlSeq = reader.ReadBoolean();
        else if (KeyIs(key, "snip_level")) validate.SnipLevel = reader.ReadInt32();
        else if (KeyIs(key, "max_errors")) validate.MaxErrors = reader.ReadInt32();
        else reader.SkipValue();
    }
    return validate;
}

AckConfig ReadAck(JsonReader& reader) {
    AckConfig ack;
    while (reader.ReadProperty()) {
        std::string_view key = reader.GetString();
        if (KeyIs(key, "supress_ta1")) ack.SupressTa1 = reader.ReadBoolean();
        else if (KeyIs(key, "ak901_p")) ack.Ak901P = reader.ReadBoolean();
        else if (KeyIs(key, "gen_for_valid")) ack.GenForValid = reader.ReadBoolean();
        else if (KeyIs(key, "gen997")) ack.Gen997 = reader.ReadBoolean();
        else reader.SkipValue();
    }
    return ack;
}

}  // namespace

std::optional<ParseConfig> ParseConfig::Read(std::string_view utf8) {
    JsonReader reader(utf8);
    std::optional<ParseConfig> config;
    if (reader.ReadStartObjectOrNull()) {
        config.emplace();
        while (reader.ReadProperty()) {
            std::string_view key = reader.GetString();
            // A section given twice takes the later one whole; null clears it.
            if (KeyIs(key, "split")) {
                if (reader.ReadStartObjectOrNull()) config->Split = ReadSplit(reader);
                else config->Split.reset();
            } else if (KeyIs(key, "validate")) {
                if (reader.ReadStartObjectOrNull()) config->Validate = ReadValidate(reader);
                else config->Validate.reset();
            } else if (KeyIs(key, "ack")) {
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
