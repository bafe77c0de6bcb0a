#pragma once
#include <optional>
#include <string_view>

#include "interface/AckConfig.h"
#include "interface/ValidateConfig.h"
#include "x12/Splitter.h"

namespace Korvantis::X12::Tools {

// The call configuration a host passes to parse and start_split.
class ParseConfig {
public:
    std::optional<Rov::Uridodu::Splitter> Split;
    std::optional<ValidateConfig> Validate;
    std::optional<AckConfig> Ack;

    // Reads a configuration document: a JSON object, or null (giving none).
    // Keys match without regard to letter case (underscores included);
    // unknown keys are skipped with their values; a string member takes a
    // string or null, a flag only true or false, a number only an integer
    // that fits 32 bits, a section an object or null. Anything else - and any
    // breach of strict JSON - throws.
    static std::optional<ParseConfig> Read(std::string_view utf8);
};

}  // namespace Korvantis::X12::Tools
