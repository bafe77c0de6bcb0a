#pragma once
#include <string_view>

#include "x12/BaseWriter.h"

namespace Rov::Uridodu {

// The JSON-to-X12 writer of build and merge: the delimiters come from the
// head of the document, found when the writer is made, so that a document
// without them is refused before anything is written.
class X12Writer : public BaseWriter {
public:
    // json: the caller's bytes, read in place; they must outlive the writer.
    // Fails when the head holds no usable delimiters.
    explicit X12Writer(std::string_view json);

protected:
    // The head is "[" (optional), "{", the member "SegmentDelimiter", the
    // member "DataElementDelimiter", then the ISA object, whose members 11,
    // 12 and 16 (by the positions in their names, however long the head)
    // give the repetition and component separators.
    Rov::Uridodu::Separators ReadSeparators() override;
};

}  // namespace Rov::Uridodu
