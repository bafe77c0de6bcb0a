#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace Rov::Uridodu {

// The elements after the tag of one segment, as the JSON writer cut them
// while writing it: handed to the validator with the segment, so that it
// need not cut the same text again. The views point into the segment text
// and are valid for the read step that made them. Only a whole cut is handed
// over: every element to the segment's end, found with a one-byte
// separator; otherwise Text is null and the validator cuts for itself.
struct SegmentElements {
    const char* Text = nullptr;  // the segment cut (line breaks trimmed)
    std::size_t Size = 0;
    char Separator = 0;
    std::span<const std::string_view> Views;

    // Whether these are the elements of `segment` cut at `separator`.
    bool Describe(std::string_view segment, char separator) const noexcept {
        return Text == segment.data() && Size == segment.size() && Separator == separator && Text != nullptr;
    }
};

}  // namespace Rov::Uridodu
