// A segment that may occur once, arriving three times in a row: the writer
// keeps the first and drops both repeats. Found by parse_fuzzer: the second
// is dropped, but dropping it also closed the first's object, so the third
// is written again as a fresh member (first under the same name, now under a
// suffixed one): A A A A keeps the first and the third. Disabled until the
// JSON writer drops every repeat; enable it with the fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonChecks.h"
#include "ReaderFixtures.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

TEST(RepeatedSegment, DISABLED_EveryRepeatOfANonRepeatableSegmentIsDropped) {
    const std::string head = kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~";
    const std::string tail = "SE*7*0001~GE*1*1~IEA*1*000000001~";
    struct Case {
        const char* where;
        std::string body;
        std::string kept;     // the first occurrence's value
        std::string dropped;  // a later occurrence's value
    };
    const std::vector<Case> cases = {
        {"at the top level", "BEG*00*SA*PO-1**20261215~BEG*00*SA*PO-2**20261215~BEG*00*SA*PO-3**20261215~",
         "\"PO-1\"", "\"PO-3\""},
        {"inside a loop", "BEG*00*SA*PO-1**20261215~N1*ST*ACME~N4*A~N4*B~N4*C~", "\"A\"", "\"C\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string input = head + c.body + tail;
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        reader.ReadToEnd();
        ASSERT_FALSE(reader.ParseContext().Errors().has_value());
        const std::string json(reader.GetJson());
        EXPECT_EQ(X12ToolsTesting::JsonProblem(json), std::nullopt);
        EXPECT_NE(json.find(c.kept), std::string::npos);
        EXPECT_EQ(json.find(c.dropped), std::string::npos);
    }
}
