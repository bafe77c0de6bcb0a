#pragma once
#include <optional>
#include <string>

namespace Rov::Uridodu {

// One error found in the X12 data. Absent texts are std::nullopt.
class ErrorSet {
public:
    // Short form: transaction-set, group, interchange and interface codes;
    // the message comes from the catalogue.
    ErrorSet(int index, int code);
    // Message form: as the short form, with the given text as message.
    ErrorSet(int index, int code, std::string message);
    // Segment form.
    ErrorSet(int index, std::optional<std::string> tag, int code, std::optional<std::string> loopId);
    // Element form.
    ErrorSet(int index, std::optional<std::string> tag, std::optional<std::string> loopId, int code,
             int elementIndex, std::optional<std::string> eTag, int repetitionIndex, int compositeIndex,
             std::optional<std::string> data);

    bool IsElement() const noexcept { return Code >= 10 && Code < 100; }
    bool IsSegment() const noexcept { return Code >= 100 && Code < 200; }
    bool IsMessage() const noexcept { return Code >= 200 && Code < 300; }
    // A failure of the library (501) or of the template source (502) rather
    // than a fault of the data: it ends the read, and the call reports it by
    // its message.
    static constexpr bool IsFailure(int code) noexcept { return code == 501 || code == 502; }
    bool IsFailure() const noexcept { return IsFailure(Code); }

    int Index = 0;                    // 1-based segment position
    std::optional<std::string> Tag;   // at least two characters when set
    int ElementIndex = 0;             // 1-based; 0 when not about an element
    std::optional<std::string> ETag;
    int CompositeIndex = 0;
    int RepetitionIndex = 0;
    int Code = 0;
    std::string Message;
    std::optional<std::string> LoopId;
    std::optional<std::string> Data;

    // Widens a tag on the right with blanks to two characters; null or empty
    // gives two blanks.
    static std::string WidenTag(const std::optional<std::string>& tag);
};

}  // namespace Rov::Uridodu
