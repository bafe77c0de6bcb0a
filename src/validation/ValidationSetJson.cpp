#include "validation/ValidationSetJson.h"

#include "validation/ValidationSet.h"
#include "x12/JsonOutput.h"

namespace Rov::Uridodu {

void ValidationSetJson::Write(ValidationSet& result, ByteBuffer& out) {
    JsonOutput json;
    json.SetTarget(&out);
    json.StartObject();
    json.WriteEncodedName(R"("errors":)");
    json.StartArray();
    for (const ErrorSet& error : result.Errors()) {
        json.StartObject();
        json.WriteEncodedName(R"("index":)");
        json.WriteNumber(error.Index);
        json.WriteEncodedName(R"("element_index":)");
        json.WriteNumber(error.ElementIndex);
        json.WriteEncodedName(R"("composite_index":)");
        json.WriteNumber(error.CompositeIndex);
        json.WriteEncodedName(R"("repetition_index":)");
        json.WriteNumber(error.RepetitionIndex);
        json.WriteEncodedName(R"("code":)");
        json.WriteNumber(error.Code);
        json.WriteEncodedName(R"("message":)");
        json.WriteString(error.Message);
        json.EndObject();
    }
    json.EndArray();
    json.WriteEncodedName(R"("errors_count":)");
    json.WriteNumber(result.ErrorsCount());
    json.WriteEncodedName(R"("data_count":)");
    json.WriteNumber(result.DataCount());
    if (const auto& ack = result.Ack()) {
        json.WriteEncodedName(R"("ack":)");
        json.WriteString(*ack);
    }
    json.EndObject();
}

}  // namespace Rov::Uridodu
