#pragma once
#include "x12/ByteBuffer.h"

namespace Rov::Uridodu {

class ValidationSet;

// The validation-result JSON that parse and split hand the host after the
// data JSON in modes 2 and 3: one compact object holding "errors" (each with
// "index", "element_index", "composite_index", "repetition_index", "code"
// and "message"), "errors_count", "data_count" and, once an acknowledgment
// was written, "ack". Strings are escaped by JsonOutput, the data JSON's own
// writer. An error's tags, loop id and data are never written.
class ValidationSetJson {
public:
    ValidationSetJson() = delete;

    // Appends the document to out. Reading the errors puts them in order.
    static void Write(ValidationSet& result, ByteBuffer& out);
};

}  // namespace Rov::Uridodu
