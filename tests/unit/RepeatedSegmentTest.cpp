// A segment, loop or any-order group that may occur once, arriving again
// while its first occurrence is open: every further occurrence of the run is
// dropped (the validator reports them), the first occurrence's member stays
// as it was, and the segment after the run is written normally. Found by
// parse_fuzzer: dropping the second occurrence used to close the first's
// object, so the third opened a member of its own (A A A kept the first and
// the third, the third under a suffixed name).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JsonChecks.h"
#include "ReaderFixtures.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

const std::string kOrderHead = kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~";
const std::string kNoticeHead =
    kISA + "GS*SH*S*R*20261217*0930*1*X*004010~ST*856*0001~BSN*00*SHIP-1*20261216*1430~HL*1**S~";
const std::string kTail = "SE*9*0001~GE*1*1~IEA*1*000000001~";

struct Case {
    const char* where;
    const char* fixture;
    std::vector<std::pair<std::string, std::string>> repeats;  // term ordinal -> R, changed in the fixture
    std::string input;
    std::string written;  // the first occurrence and the segment after the run, as the document holds them
    std::vector<std::string> dropped;  // values of the further occurrences
};

TEST(RepeatedSegment, EveryFurtherOccurrenceOfARunIsDropped) {
    const std::vector<Case> cases = {
        {"a segment at the top level",
         "850_004010.json",
         {},
         kOrderHead + "BEG*00*SA*PO-1**20261215~BEG*00*SA*PO-2**20261215~BEG*00*SA*PO-3**20261215~REF*DP*038~" + kTail,
         R"("BEG":{"TransactionSetPurposeCode_1":"00","PurchaseOrderTypeCode_2":"SA","PurchaseOrderNumber_3":"PO-1",)"
         R"("Date_5":"20261215"},"REF":[{"ReferenceIdentificationQualifier_1":"DP","ReferenceIdentification_2":"038"}],)",
         {"PO-2", "PO-3"}},
        {"a segment inside a loop",
         "850_004010.json",
         {},
         kOrderHead + "N1*ST*ACME~N4*CITY-1~N4*CITY-2~N4*CITY-3~N1*BT*BILLING~" + kTail,
         R"("PartyLoop":[{"N1":{"EntityIdentifierCode_1":"ST","Name_2":"ACME"},"N4":{"CityName_1":"CITY-1"}},)"
         R"({"N1":{"EntityIdentifierCode_1":"BT","Name_2":"BILLING"}}],)",
         {"CITY-2", "CITY-3"}},
        {"a loop, its whole second and third occurrences",
         "850_004010.json",
         {{"66", "1"}},
         kOrderHead + "N1*ST*PARTY-1~N3*STREET-1~N1*ST*PARTY-2~N3*STREET-2~N4*CITY-2~N1*ST*PARTY-3~N3*STREET-3~"
                      "PO1*1*12*EA~" +
             kTail,
         R"("PartyLoop":{"N1":{"EntityIdentifierCode_1":"ST","Name_2":"PARTY-1"},)"
         R"("N3":[{"AddressInformation_1":"STREET-1"}]},"ItemLoop":[{"PO1":{"AssignedIdentification_1":"1",)"
         R"("QuantityOrdered_2":"12","UnitOrBasisForMeasurementCode_3":"EA"}}],)",
         {"PARTY-2", "STREET-2", "CITY-2", "PARTY-3", "STREET-3"}},
        {"a segment of an any-order group",
         "856_004010.json",
         {{"59", "1"}},
         kNoticeHead + "TD1*CTN-1~TD1*CTN-2~TD1*CTN-3~TD5*B*2*CARRIER~" + kTail,
         R"("ShipmentDetails":{"TD1":{"PackagingCode_1":"CTN-1"},)"
         R"("TD5":[{"RoutingSequenceCode_1":"B","IdentificationCodeQualifier_2":"2","IdentificationCode_3":"CARRIER"}]})",
         {"CTN-2", "CTN-3"}},
        {"an any-order group, its whole second and third occurrences",
         "856_004010.json",
         {},
         kNoticeHead + "TD1*CTN-1~REF*BM*BOL-1~TD1*CTN-2~TD5*B*2*CARRIER-2~REF*BM*BOL-2~TD1*CTN-3~REF*BM*BOL-3~"
                       "HL*2*1*O~PRF*PO-1~" +
             kTail,
         R"("ShipmentDetails":{"TD1":[{"PackagingCode_1":"CTN-1"}],)"
         R"("REF":[{"ReferenceIdentificationQualifier_1":"BM","ReferenceIdentification_2":"BOL-1"}]},)"
         R"("OrderLoop":[{"HL":{"HierarchicalIDNumber_1":"2","HierarchicalParentIDNumber_2":"1",)"
         R"("HierarchicalLevelCode_3":"O"},"PRF":{"PurchaseOrderNumber_1":"PO-1"}}])",
         {"CTN-2", "CARRIER-2", "BOL-2", "CTN-3", "BOL-3"}},
        {"a loop inside an any-order group",
         "856_004010.json",
         {{"79", "1"}},
         kNoticeHead + "N1*SF*PARTY-1~N4*CITY-1~N1*SF*PARTY-2~N4*CITY-2~N1*SF*PARTY-3~DTM*011*20261216~" + kTail,
         R"("ShipmentDetails":{"PartyLoop":{"N1":{"EntityIdentifierCode_1":"SF","Name_2":"PARTY-1"},)"
         R"("N4":{"CityName_1":"CITY-1"}},"DTM":[{"DateTimeQualifier_1":"011","Date_2":"20261216"}]})",
         {"PARTY-2", "CITY-2", "PARTY-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const FormatBytes document = FixtureWithRepeats(c.fixture, c.repeats);
        auto client = std::make_shared<AnsweringClient>([&] { return document; });
        X12Reader reader(c.input, client, OperationMode::Json, nullptr);
        reader.ReadToEnd();
        ASSERT_FALSE(reader.ParseContext().Errors().has_value());
        const std::string json(reader.GetJson());
        EXPECT_EQ(X12ToolsTesting::JsonProblem(json), std::nullopt);
        EXPECT_NE(json.find(c.written), std::string::npos) << json;
        for (const std::string& value : c.dropped) EXPECT_EQ(json.find('"' + value + '"'), std::string::npos) << value;
    }
}

}  // namespace
