#pragma once
// The acknowledgment a mode-3 result carries, as the host tests read it: the
// "ack" member of the validation-result JSON, with the dates and times of its
// writing (ISA09, ISA10, GS04, GS05) masked, since the library writes them
// from the machine's clock.
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

// The "ack" member of a validation-result JSON; none when it has none.
inline std::optional<std::string> AckMember(std::string_view validation) {
    rapidjson::Document document;
    document.Parse(validation.data(), validation.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("ack")) return std::nullopt;
    const rapidjson::Value& ack = document["ack"];
    if (!ack.IsString()) return std::nullopt;
    return std::string(ack.GetString(), ack.GetStringLength());
}

// The acknowledgment with its clock fields written as yymmdd, hhmm and
// ccyymmdd (a field that is not all digits of that width is left as it is). Its ISA is 106 characters, so the character at 105 is the
// segment terminator; the character at 3 is the data element separator.
inline std::string WithoutClock(const std::string& ack) {
    if (ack.size() < 106) return ack;
    const char element = ack[3], terminator = ack[105];
    std::string out;
    for (std::size_t start = 0; start < ack.size();) {
        std::size_t end = ack.find(terminator, start);
        end = end == std::string::npos ? ack.size() : end + 1;
        std::string segment = ack.substr(start, end - start);
        const std::string_view tag = std::string_view(segment).substr(0, segment.find(element));
        const auto mask = [&](int position, std::string_view with) {
            std::size_t at = 0;
            for (int i = 0; i < position && at != std::string::npos; ++i) at = segment.find(element, at + 1);
            if (at == std::string::npos) return;
            const std::size_t next = segment.find_first_of(std::string{element, terminator}, at + 1);
            const std::size_t length = (next == std::string::npos ? segment.size() : next) - at - 1;
            // Only digits of the field's width are masked: anything else shows.
            if (length != with.size()) return;
            for (std::size_t i = 1; i <= length; ++i)
                if (segment[at + i] < '0' || segment[at + i] > '9') return;
            segment.replace(at + 1, length, with);
        };
        if (tag == "ISA") {
            mask(9, "yymmdd");
            mask(10, "hhmm");
        } else if (tag == "GS") {
            mask(4, "ccyymmdd");
            mask(5, "hhmm");
        }
        out += segment;
        start = end;
    }
    return out;
}
