// Templates come from files and a web service the library does not control,
// so a template that contradicts itself must end the parse with a clean
// failure, never a crash. Found by format_set_fuzzer: a loop whose first
// member term is marked a composite (kind 4) while its id names a segment.
// The segment used to be placed at that term, and the JSON writer then
// dereferenced the member name record that only segment, loop and group
// terms have. The parser now refuses to place a segment at a term of any
// other kind: the read stops with error 501 naming the kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ReaderFixtures.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

TEST(MalformedTemplate, SegmentAtATermOfAnotherKindFailsTheParse) {
    struct Case {
        const char* where;
        std::string document;
        std::string message;
    };
    // N1's definition (8560108) is named by terms of other kinds.
    const std::string segment = R"("Segments":{"8560108":{"Tag":"N1"}},)";
    const std::vector<Case> cases = {
        {"a loop opening with a term marked a composite",
         "{" + segment + R"("Groups":{"8560801":{"S":[80]}},"Messages":{"":{"S":[52]}},)"
                         R"("Terms":{"52":{"Id":8560801,"T":6},"80":{"Id":8560108,"T":4,"O":80}}})",
         "Unexpected term type 4 for segment N1 at term id = 80"},
        {"a loop opening with a term marked an element",
         "{" + segment + R"("Groups":{"8560801":{"S":[80]}},"Messages":{"":{"S":[52]}},)"
                         R"("Terms":{"52":{"Id":8560801,"T":6},"80":{"Id":8560108,"T":2,"O":80,"PId":52}}})",
         "Unexpected term type 2 for segment N1 at term id = 80"},
        {"a loop of an any-order group opening with a term marked a composite",
         "{" + segment + R"("Groups":{"8560802":{"S":[79]},"8560803":{"S":[80]}},"Messages":{"":{"S":[58]}},)"
                         R"("Terms":{"58":{"Id":8560802,"T":7,"O":58},"79":{"Id":8560803,"T":6,"O":79,"PId":58,"L":1},)"
                         R"("80":{"Id":8560108,"T":4,"O":80,"PId":79,"L":2}}})",
         "Unexpected term type 4 for segment N1 at term id = 80"},
        {"a loop opening with a loop whose id also names a segment",
         "{" + segment + R"("Groups":{"8560801":{"S":[53]},"8560108":{"S":[80]}},"Messages":{"":{"S":[52]}},)"
                         R"("Terms":{"52":{"Id":8560801,"T":6},"53":{"Id":8560108,"T":6,"O":53,"PId":52},)"
                         R"("80":{"Id":8560108,"T":5,"O":80,"PId":53}}})",
         "Unexpected term type 6 for segment N1 at term id = 53"},
    };
    const std::string input =
        kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~N1*ST*ACME~SE*3*0001~GE*1*1~IEA*1*000000001~";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto client = std::make_shared<AnsweringClient>([&] { return FormatBytes(c.document.begin(), c.document.end()); });
        X12Reader reader(input, client, OperationMode::Json, nullptr);
        reader.ReadToEnd();
        const auto& errors = reader.ParseContext().Errors();
        // The templates leave out ST (error 102); reading stops at N1.
        ASSERT_TRUE(errors.has_value() && !errors->empty());
        EXPECT_EQ(errors->back().Code, 501);
        EXPECT_EQ(errors->back().Index, 4);  // the N1 segment, 1-based
        EXPECT_EQ(errors->back().Message, c.message);
    }
}

}  // namespace
