#pragma once
#include <cstdint>
#include <string_view>

namespace Rov::Uridodu {

// One element or component value a relational syntax rule looks at, as the
// validator handed it to RuleContext::Add. The value is a view into the
// segment text, valid while that segment is validated.
struct ElementContext {
    int32_t Position = 0;         // 1-based, in the segment or composite
    int32_t ElementIndex = 0;     // 0-based index of the element in the segment
    int32_t ComponentIndex = 0;   // 0-based index in its composite; 0 for a segment's own elements
    int32_t RepetitionIndex = 0;  // 1-based composite repetition with a repetition separator, else 0
    int32_t Ordinal = 0;          // term ordinal of the element or component
    std::string_view Value;       // empty when the element is absent
};

}  // namespace Rov::Uridodu
