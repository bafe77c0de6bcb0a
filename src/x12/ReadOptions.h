#pragma once
#include <optional>
#include <string>

#include "formats/Separators.h"
#include "x12/Splitter.h"
#include "x12/ValidateOptions.h"

namespace Rov::Uridodu {

// Text encodings the segment reader can decode; a byte-order mark at the
// start of the input overrides the configured one.
enum class TextEncoding {
    Utf8,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
};

// Settings of one reader.
class ReadOptions {
public:
    static constexpr int MinBufferSize = 1024;

    TextEncoding Encoding = TextEncoding::Utf8;
    std::optional<std::string> Model;
    int BufferSize = MinBufferSize;  // characters; values not above 1024 mean 1024
    std::optional<Rov::Uridodu::ValidateOptions> ValidateOptions;  // none: the validator's defaults
    std::optional<Rov::Uridodu::Splitter> Splitter;
    std::optional<Rov::Uridodu::Separators> Separators;  // when set, no ISA analysis

    // The buffer size the segment reader actually uses.
    int EffectiveBufferSize() const noexcept { return BufferSize > MinBufferSize ? BufferSize : MinBufferSize; }
};

}  // namespace Rov::Uridodu
