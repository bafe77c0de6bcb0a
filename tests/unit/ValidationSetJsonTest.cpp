/*
 * Compares the JSON written for a ValidationSet with exact expected text, covering property order,
 * error order, escaping and the optional acknowledgement. Each test fills a result through its
 * setters and passes it to JsonOf, which copies the text out before the buffer is destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "JsonChecks.h"
#include "validation/ValidationSet.h"
#include "validation/ValidationSetJson.h"
#include "x12/ByteBuffer.h"
#include "x12/ErrorSet.h"

using namespace Rov::Uridodu;

namespace {

std::string JsonOf(ValidationSet& result) {
    ByteBuffer out;
    ValidationSetJson::Write(result, out);
    return std::string(out.View());
}

}  // namespace

TEST(ValidationSetJson, WritesTheResultByteForByte) {
    {
        ValidationSet result;
        result.SetDataCount(34);
        // With no errors the empty array is still written, while "ack" is left out because none
        // was set.
        EXPECT_EQ(JsonOf(result), R"({"errors":[],"errors_count":0,"data_count":34})");
    }
    {
        // Added out of order: written by segment, then element position. The
        // tags, loop id and data an error carries are never written.
        ValidationSet result;
        // After the code 17 come element 1, the data, repetition 0 and composite 1; the JSON puts
        // composite before repetition.
        result.AddError(ErrorSet(8, "N1", "N1", 17, 1, "98", 0, 1, "XX"));
        // Given no text, the error gets its message from the code.
        result.AddError(ErrorSet(3, 423));
        result.AddError(ErrorSet(8, "N1", "N1", 11, 0, std::nullopt, 2, 0, std::nullopt));
        result.SetDataCount(12);
        EXPECT_EQ(JsonOf(result),
                  R"({"errors":[)"
                  R"({"index":3,"element_index":0,"composite_index":0,"repetition_index":0,"code":423,)"
                  R"x("message":"Improper (Premature) End-of-File (Transmission)"},)x"
                  R"({"index":8,"element_index":0,"composite_index":0,"repetition_index":2,"code":11,)"
                  R"("message":"Mandatory data element is missing"},)"
                  R"({"index":8,"element_index":1,"composite_index":1,"repetition_index":0,"code":17,)"
                  R"("message":"Invalid EDI code"}],"errors_count":3,"data_count":12})");
    }
}

TEST(ValidationSetJson, EscapesTextsAsTheDataJsonDoes) {
    ValidationSet result;
    // An explicit text is written in place of a standard one, and the index -1 appears unchanged.
    result.AddError(ErrorSet(-1, 501, "It's <bad> & \"odd\"\n\xC3\xA9"));
    // In the acknowledgement only > needs escaping; the separators * : ~ stay as they are.
    result.SetAck("ISA*00~TA1*x:y>z~");
    const std::string json = JsonOf(result);
    EXPECT_EQ(json,
              R"({"errors":[{"index":-1,"element_index":0,"composite_index":0,"repetition_index":0,"code":501,)"
              R"("message":"It\u0027s \u003Cbad\u003E \u0026 \u0022odd\u0022\n\u00E9"}],"errors_count":1,)"
              R"("data_count":0,"ack":"ISA*00~TA1*x:y\u003Ez~"})");
    // The expected text could itself be malformed, so the output is also checked as JSON.
    EXPECT_EQ(X12ToolsTesting::JsonProblem(json), std::nullopt);
}
