#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "formats/Separators.h"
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

// The identity of the transaction set whose ST segment is given, with the
// version from ST03 or else from GS08 of lastGroupHeader. Fails with
// ParserException(index, 210 / 211 / 212); a null separators argument fails
// with ArgumentNullError("separators").
MessageContext BuildContext(std::string_view segment, std::optional<std::string_view> lastGroupHeader,
                            const Separators* separators, int index,
                            const std::optional<std::string>& model = std::nullopt);

// The agency a version implies: HIPAA, VICS, UCS or IAIABC from the release
// after the six-character version, ASC otherwise.
std::string GetAgency(std::optional<std::string_view> version);

}  // namespace Rov::Uridodu::SegmentHelper
