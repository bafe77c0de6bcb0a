#pragma once
#include <string_view>

#include "x12/BaseReader.h"
#include "x12/ReadOptions.h"

namespace Rov::Uridodu {

// The reader of one X12 interchange. Construction finds the delimiters in
// the ISA header (unless the options give them); segments then come from
// ReadSegment, their tags from SegmentHelper::GetTag.
class X12Reader : public BaseReader {
public:
    // input: the caller's bytes, read in place; they must outlive the reader.
    // options may be null. A failure of the ISA analysis (std::runtime_error
    // or ParserException at position 0) ends the construction.
    // Every constructor runs InitSeparators first, before any other state of
    // the reader is set up.
    explicit X12Reader(std::string_view input, const ReadOptions* options = nullptr);

protected:
    // The ISA header analysis over the first 1024 characters of the input.
    Rov::Uridodu::Separators ReadSeparators() override;
};

}  // namespace Rov::Uridodu
