#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace Rov::Uridodu {

// The split rule: a part starts at each occurrence of this segment (at this
// template depth, optionally inside this loop).
class Splitter {
public:
    std::optional<std::string> LoopId;
    std::string SegmentId;
    int SegmentDepth = 0;

    // Whether a placed segment starts a part: its tag and template level
    // match, and so does the id of its loop when the rule names one. All
    // comparisons are exact.
    bool IsMatch(std::string_view tag, int level, std::string_view loopId) const {
        if (level != SegmentDepth || tag != SegmentId) return false;
        return !LoopId || LoopId->empty() || loopId == *LoopId;
    }
};

}  // namespace Rov::Uridodu
