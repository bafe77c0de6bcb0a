// Templates come from files and a web service the library does not control,
// so a template that contradicts itself must end in a parse error or sound
// JSON, never in a crash. Found by format_set_fuzzer: a loop whose member
// term is marked a composite (kind 4) while its id names a segment. The
// segment is placed at that term and the JSON writer then dereferences the
// name record that only segment, loop and group terms have (a null pointer).
// Disabled until the parser or the writer refuses such a term; enable it
// with the fix.
#include <gtest/gtest.h>

#include <string>

#include "JsonChecks.h"
#include "ReaderFixtures.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

TEST(MalformedTemplate, DISABLED_SegmentAtACompositeTermEndsInAnErrorOrSoundJson) {
    const std::string document =
        R"({"Segments":{"8560108":{"Tag":"N1"}},"Groups":{"8560801":{"S":[80]}},"Messages":{"":{"S":[52]}},)"
        R"("Terms":{"52":{"Id":8560801,"T":6},"80":{"Id":8560108,"T":4,"O":80}}})";
    auto client = std::make_shared<AnsweringClient>([&] { return FormatBytes(document.begin(), document.end()); });
    const std::string input =
        kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~N1*ST*ACME~SE*3*0001~GE*1*1~IEA*1*000000001~";
    X12Reader reader(input, client, OperationMode::Json, nullptr);
    reader.ReadToEnd();
    const auto& errors = reader.ParseContext().Errors();
    if (!errors || errors->empty()) {
        EXPECT_EQ(X12ToolsTesting::JsonProblem(reader.GetJson()), std::nullopt);
    }
}
