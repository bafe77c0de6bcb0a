#pragma once
#include <cstddef>
#include <string_view>

namespace Rov::Uridodu {

// The elements after the tag of one segment, as the JSON writer cut them
// while writing it: handed to the validator with the segment, so that it
// need not cut the same text again. They point into the segment text and
// are valid for the read step that made them. Only a whole cut is handed
// over: every element to the segment's end, found with a one-byte
// separator in a segment of at most JsonOutput::kLongText bytes; otherwise
// Text is null and the validator cuts for itself.
//
// A cut is kept as one pointer per element rather than a view: Bounds[k]
// is where the separator before element k starts, and Bounds[Count] the
// segment's end, so element k runs from Bounds[k] plus the separator's
// width up to Bounds[k + 1]. The writer stores one pointer it already holds
// per field, and readers build the view only for the element they read.
struct SegmentElements {
    const char* Text = nullptr;  // the segment cut (line breaks trimmed)
    std::size_t Size = 0;
    char Separator = 0;
    const char* const* Bounds = nullptr;  // Count + 1 of them
    std::size_t Count = 0;

    // Whether these are the elements of `segment` cut at `separator`.
    bool Describe(std::string_view segment, char separator) const noexcept {
        return Text == segment.data() && Size == segment.size() && Separator == separator && Text != nullptr;
    }

    // Element k of a cut kept as bounds, its separators `width` bytes wide.
    static std::string_view At(const char* const* bounds, std::size_t k, std::size_t width) noexcept {
        const char* const start = bounds[k] + width;
        return std::string_view(start, static_cast<std::size_t>(bounds[k + 1] - start));
    }
};

}  // namespace Rov::Uridodu
