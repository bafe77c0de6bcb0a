/*
 * Writes a validation result as one JSON object, errors first, then the counts and the optional
 * acknowledgment, straight into the caller's buffer.
 */
#include "validation/ValidationSetJson.h"

#include <string_view>

#include "validation/ValidationSet.h"
#include "x12/JsonOutput.h"

namespace Rov::Uridodu {

void ValidationSetJson::Write(ValidationSet& result, ByteBuffer& out) {
    JsonOutput json;
    json.SetTarget(&out);
    // Names are written already framed: they never need escaping.
    const auto number = [&json](std::string_view framedName, long long value) {
        json.WriteEncodedName(framedName);
        json.WriteNumber(value);
    };
    json.StartObject();
    // The raw string already holds the quotes and the colon, as a framed name must.
    json.WriteEncodedName(R"("errors":)");
    json.StartArray();
    // This call may sort the list, which is why result is not const; the loop adds no errors, so
    // the references stay valid.
    for (const ErrorSet& error : result.Errors()) {
        json.StartObject();
        number(R"("index":)", error.Index);
        number(R"("element_index":)", error.ElementIndex);
        number(R"("composite_index":)", error.CompositeIndex);
        number(R"("repetition_index":)", error.RepetitionIndex);
        number(R"("code":)", error.Code);
        json.WriteEncodedName(R"("message":)");
        json.WriteString(error.Message);
        json.EndObject();
    }
    json.EndArray();
    number(R"("errors_count":)", result.ErrorsCount());
    number(R"("data_count":)", result.DataCount());
    // Without an acknowledgment the name is left out altogether, not written as null; a present
    // but empty one is still written, as "".
    if (const auto& ack = result.Ack()) {
        json.WriteEncodedName(R"("ack":)");
        json.WriteString(*ack);
    }
    json.EndObject();
}

}  // namespace Rov::Uridodu
