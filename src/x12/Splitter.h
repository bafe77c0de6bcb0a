#pragma once
#include <optional>
#include <string>

namespace Rov::Uridodu {

// The split rule: a part starts at each occurrence of this segment (at this
// template depth, optionally inside this loop).
class Splitter {
public:
    std::optional<std::string> LoopId;
    std::string SegmentId;
    int SegmentDepth = 0;
};

}  // namespace Rov::Uridodu
