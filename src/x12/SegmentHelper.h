#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "formats/Separators.h"
#include "text/Words.h"
#include "x12/MessageContext.h"

// Segment-level helpers of the reader. Texts are UTF-8; where a rule counts
// characters it counts UTF-16 code units.
namespace Rov::Uridodu::SegmentHelper {

// The tag of a segment (text without its terminator): the text before the
// first data element separator. A text without one (or starting with one)
// is its own tag when it is shorter than four characters and holds neither
// the terminator nor the component separator; otherwise ParserException
// (index, 431). Missing separators fail with "Invalid separators".
// The result is a view into segment.
std::string_view GetTag(std::string_view segment, const Separators* separators, int index);

// The data element separator as the byte ReadTag searches for: -1 when it
// is not ASCII or when the separators lack what GetTag needs.
inline int TagByte(const Separators& separators) noexcept {
    if (separators.DataElement >= 0x80 || !separators.Segment || !separators.ComponentDataElement) return -1;
    return static_cast<int>(separators.DataElement);
}

// GetTag for the read loop, which asks once per segment; tagByte is
// TagByte(separators), worked out once. Tags are two or three characters,
// so the common case is one four-byte word searched for the separator's
// byte; everything else goes to GetTag.
inline std::string_view ReadTag(std::string_view segment, int tagByte, const Separators& separators, int index) {
    if (segment.size() >= 4 && tagByte >= 0) [[likely]] {
        const std::uint32_t x = Words::Load32(segment.data()) ^ (0x01010101u * static_cast<std::uint32_t>(tagByte));
        // The lowest flagged byte is the first one equal to the separator.
        const std::uint32_t zero = (x - 0x01010101u) & ~x & 0x80808080u;
        const std::size_t i = static_cast<std::size_t>(std::countr_zero(zero)) >> 3;
        if (zero != 0 && i > 0) [[likely]]
            return segment.substr(0, i);
    }
    return GetTag(segment, &separators, index);
}

inline std::string_view ReadTag(std::string_view segment, const Separators& separators, int index) {
    return ReadTag(segment, TagByte(separators), separators, index);
}

// The identity of the transaction set whose ST segment is given, with the
// version from ST03 or else from GS08 of lastGroupHeader. Fails with
// ParserException(index, 210 / 211 / 212); a null separators argument fails
// with ArgumentNullError("separators").
MessageContext BuildContext(std::string_view segment, std::optional<std::string_view> lastGroupHeader,
                            const Separators* separators, int index,
                            const std::optional<std::string>& model = std::nullopt);

// BuildContext into an existing context, for a reader that meets many
// transaction sets of the same kind: the fields are only assigned when they
// differ. groupVersion is GroupVersion of the last GS segment (none without
// one), worked out once per group. Returns whether any field changed. Fails
// as BuildContext does, and then leaves the context as it was (short of
// running out of memory).
bool UpdateContext(MessageContext& context, std::string_view segment, std::optional<std::string_view> groupVersion,
                   const Separators* separators, int index, const std::optional<std::string>& model);

// The reader's own test of an ST, without building a context: 0 when the
// transaction set's identity can be told from the ST segment text and
// groupVersion (as UpdateContext takes it), else the code UpdateContext
// fails with: 210 without ST01 or ST02, 211 without a version.
int IdentityFault(std::string_view segment, std::optional<std::string_view> groupVersion,
                  const Separators& separators) noexcept;

// Element `wanted` of a segment text (without its terminator; the tag is
// element 0); none when the segment has fewer elements, empty when it has
// that element empty.
std::optional<std::string_view> ElementOf(std::string_view segment, const Separators& separators,
                                          std::size_t wanted);

// GS08 of a GS segment text, the version a transaction set without ST03
// takes; none when the segment has fewer than nine fields.
inline std::optional<std::string_view> GroupVersion(std::string_view groupHeader, const Separators& separators) {
    return ElementOf(groupHeader, separators, 8);
}

// The agency a version implies: HIPAA, VICS, UCS or IAIABC from the release
// after the six-character version, ASC otherwise.
std::string GetAgency(std::optional<std::string_view> version);

}  // namespace Rov::Uridodu::SegmentHelper
