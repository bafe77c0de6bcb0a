// A segment, loop or any-order group that may occur once, arriving again
// where its occurrence is open: each further occurrence is kept whole, as a
// further member of the object it arrived in, under the first free suffixed
// name ("BEG_2"), in input order, and the X12 writer gives every segment
// back. Runs of three once dropped the second and kept the third; later every
// further occurrence was dropped, which lost data that had been read.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "JsonChecks.h"
#include "ReaderFixtures.h"
#include "text/Unicode.h"
#include "validation/X12Validator.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"
#include "x12/X12Writer.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

const std::string kOrderHead = kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~";
const std::string kNoticeHead =
    kISA + "GS*SH*S*R*20261217*0930*1*X*004010~ST*856*0001~BSN*00*SHIP-1*20261216*1430~HL*1**S~";

struct Case {
    const char* where;
    const char* fixture;
    std::vector<std::pair<std::string, std::string>> repeats;  // term ordinal -> R, changed in the fixture
    std::string body;     // the segments between the head and SE
    std::string written;  // the members as the document holds them
};

TEST(RepeatedSegment, EveryFurtherOccurrenceIsKeptUnderTheNextName) {
    const std::vector<Case> cases = {
        {"a segment at the top level",
         "850_004010.json",
         {},
         "BEG*00*SA*PO-1**20261215~BEG*00*SA*PO-2**20261215~BEG*00*SA*PO-3**20261215~REF*DP*038~",
         R"("BEG":{"TransactionSetPurposeCode_1":"00","PurchaseOrderTypeCode_2":"SA","PurchaseOrderNumber_3":"PO-1",)"
         R"("Date_5":"20261215"},"BEG_2":{"TransactionSetPurposeCode_1":"00","PurchaseOrderTypeCode_2":"SA",)"
         R"("PurchaseOrderNumber_3":"PO-2","Date_5":"20261215"},"BEG_3":{"TransactionSetPurposeCode_1":"00",)"
         R"("PurchaseOrderTypeCode_2":"SA","PurchaseOrderNumber_3":"PO-3","Date_5":"20261215"},)"
         R"("REF":[{"ReferenceIdentificationQualifier_1":"DP","ReferenceIdentification_2":"038"}],)"},
        {"a segment inside a loop",
         "850_004010.json",
         {},
         "N1*ST*ACME~N4*CITY-1~N4*CITY-2~N4*CITY-3~N1*BT*BILLING~",
         R"("PartyLoop":[{"N1":{"EntityIdentifierCode_1":"ST","Name_2":"ACME"},"N4":{"CityName_1":"CITY-1"},)"
         R"("N4_2":{"CityName_1":"CITY-2"},"N4_3":{"CityName_1":"CITY-3"}},)"
         R"({"N1":{"EntityIdentifierCode_1":"BT","Name_2":"BILLING"}}],)"},
        {"a loop, its whole second and third occurrences",
         "850_004010.json",
         {{"66", "1"}},
         "N1*ST*PARTY-1~N3*STREET-1~N1*ST*PARTY-2~N3*STREET-2~N4*CITY-2~N1*ST*PARTY-3~N3*STREET-3~PO1*1*12*EA~",
         R"("PartyLoop":{"N1":{"EntityIdentifierCode_1":"ST","Name_2":"PARTY-1"},)"
         R"("N3":[{"AddressInformation_1":"STREET-1"}]},)"
         R"("PartyLoop_2":{"N1":{"EntityIdentifierCode_1":"ST","Name_2":"PARTY-2"},)"
         R"("N3":[{"AddressInformation_1":"STREET-2"}],"N4":{"CityName_1":"CITY-2"}},)"
         R"("PartyLoop_3":{"N1":{"EntityIdentifierCode_1":"ST","Name_2":"PARTY-3"},)"
         R"("N3":[{"AddressInformation_1":"STREET-3"}]},"ItemLoop":[{"PO1":{"AssignedIdentification_1":"1",)"
         R"("QuantityOrdered_2":"12","UnitOrBasisForMeasurementCode_3":"EA"}}],)"},
        {"a segment of an any-order group",
         "856_004010.json",
         {{"59", "1"}},
         "TD1*CTN-1~TD1*CTN-2~TD1*CTN-3~TD5*B*2*CARRIER~",
         R"("ShipmentDetails":{"TD1":{"PackagingCode_1":"CTN-1"},"TD1_2":{"PackagingCode_1":"CTN-2"},)"
         R"("TD1_3":{"PackagingCode_1":"CTN-3"},)"
         R"("TD5":[{"RoutingSequenceCode_1":"B","IdentificationCodeQualifier_2":"2","IdentificationCode_3":"CARRIER"}]})"},
        {"an any-order group, its whole second and third occurrences",
         "856_004010.json",
         {},
         "TD1*CTN-1~REF*BM*BOL-1~TD1*CTN-2~TD5*B*2*CARRIER-2~REF*BM*BOL-2~TD1*CTN-3~REF*BM*BOL-3~HL*2*1*O~PRF*PO-1~",
         R"("ShipmentDetails":{"TD1":[{"PackagingCode_1":"CTN-1"}],)"
         R"("REF":[{"ReferenceIdentificationQualifier_1":"BM","ReferenceIdentification_2":"BOL-1"}]},)"
         R"("ShipmentDetails_2":{"TD1":[{"PackagingCode_1":"CTN-2"}],"TD5":[{"RoutingSequenceCode_1":"B",)"
         R"("IdentificationCodeQualifier_2":"2","IdentificationCode_3":"CARRIER-2"}],)"
         R"("REF":[{"ReferenceIdentificationQualifier_1":"BM","ReferenceIdentification_2":"BOL-2"}]},)"
         R"("ShipmentDetails_3":{"TD1":[{"PackagingCode_1":"CTN-3"}],)"
         R"("REF":[{"ReferenceIdentificationQualifier_1":"BM","ReferenceIdentification_2":"BOL-3"}]},)"
         R"("OrderLoop":[{"HL":{"HierarchicalIDNumber_1":"2","HierarchicalParentIDNumber_2":"1",)"
         R"("HierarchicalLevelCode_3":"O"},"PRF":{"PurchaseOrderNumber_1":"PO-1"}}])"},
        {"a loop inside an any-order group",
         "856_004010.json",
         {{"79", "1"}},
         "N1*SF*PARTY-1~N4*CITY-1~N1*SF*PARTY-2~N4*CITY-2~N1*SF*PARTY-3~DTM*011*20261216~",
         R"("ShipmentDetails":{"PartyLoop":{"N1":{"EntityIdentifierCode_1":"SF","Name_2":"PARTY-1"},)"
         R"("N4":{"CityName_1":"CITY-1"}},"PartyLoop_2":{"N1":{"EntityIdentifierCode_1":"SF","Name_2":"PARTY-2"},)"
         R"("N4":{"CityName_1":"CITY-2"}},"PartyLoop_3":{"N1":{"EntityIdentifierCode_1":"SF","Name_2":"PARTY-3"}},)"
         R"("DTM":[{"DateTimeQualifier_1":"011","Date_2":"20261216"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const FormatBytes document = FixtureWithRepeats(c.fixture, c.repeats);
        auto client = std::make_shared<AnsweringClient>([&] { return document; });
        const std::string head = std::string(c.fixture) == "850_004010.json" ? kOrderHead : kNoticeHead;
        const std::string input = head + c.body + "SE*9*0001~GE*1*1~IEA*1*000000001~";
        X12Reader reader(input, client, OperationMode::Json, nullptr);
        reader.ReadToEnd();
        ASSERT_FALSE(reader.ParseContext().Errors().has_value());
        const std::string json(reader.GetJson());
        EXPECT_EQ(X12ToolsTesting::JsonProblem(json), std::nullopt);
        EXPECT_NE(json.find(c.written), std::string::npos) << json;

        // Written back, the document gives the input's segments in order
        // (the trailers with their true counts).
        X12Writer writer(json);
        writer.InitSeparators();
        std::string written;
        while (writer.Write()) written += writer.Segment();
        EXPECT_EQ(written.substr(0, head.size() + c.body.size()), head + c.body);
    }
}

// The fixture format sets by message name, as they are or with every term
// made one that may occur once.
std::shared_ptr<const IModelClient> FixtureTemplates(bool allOnce) {
    auto client = std::make_shared<TemplatesByMessage>();
    for (const char* name : {"850", "856"}) {
        const std::string file = std::string(name) + "_004010.json";
        if (!allOnce) {
            client->documents.emplace(name, Fixture(file));
            continue;
        }
        const FormatBytes once = EditedFixture(file, [](rapidjson::Document& document) {
            for (auto& term : document["Terms"].GetObject())
                if (term.value.HasMember("R")) term.value["R"].SetString("1");
        });
        client->documents.emplace(name, std::string(once.begin(), once.end()));
    }
    return client;
}

// The segments a document writes back, each with its terminator.
std::vector<std::string> SegmentsOf(std::string_view json) {
    X12Writer writer(json);
    writer.InitSeparators();
    std::vector<std::string> segments;
    while (writer.Write()) segments.emplace_back(writer.Segment());
    return segments;
}

std::string TagOf(const std::string& segment) {
    std::size_t end = 0;
    while (end < segment.size() && std::isalnum(static_cast<unsigned char>(segment[end]))) ++end;
    return segment.substr(0, end);
}

// A segment as compared: an SE without its count, which the X12 writer
// always writes true.
std::string Compared(const std::string& segment) {
    const std::string tag = TagOf(segment);
    if (tag != "SE" || tag.size() >= segment.size()) return segment;
    char32_t c = 0;
    const std::size_t width =
        Unicode::DecodeUtf8(segment.data() + tag.size(), segment.data() + segment.size(), c);
    const std::string separator = segment.substr(tag.size(), width);
    const std::size_t second = segment.find(separator, tag.size() + width);
    return second == std::string::npos ? segment : tag + separator + "#" + segment.substr(second);
}

// Every segment that parse reads with status 0 is in its JSON once, in input
// order, and the X12 writer writes it back: held over the fixtures with every
// run of segments of a transaction set written twice (so each segment, loop
// occurrence and any-order group occurrence comes again right after itself,
// and every other run too), with the fixture templates and with templates in
// which every term may occur once. A validating read writes the same JSON.
TEST(RepeatedSegment, EverySegmentReadIsWrittenOnceOverTheFixtures) {
    std::vector<std::string> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(X12TOOLS_TEST_DATA))
        if (entry.path().extension() == ".x12") fixtures.push_back(entry.path().filename().string());
    ASSERT_GE(fixtures.size(), 5u);
    std::set<std::string> accepted;  // variant and the tags of the run repeated
    std::size_t tried = 0, read = 0;
    for (const bool allOnce : {false, true}) {
        const auto client = FixtureTemplates(allOnce);
        const std::string variant = allOnce ? "once " : "";
        for (const std::string& fixture : fixtures) {
            const std::string text = Fixture(fixture);
            X12Reader plain(text, client, OperationMode::Json, nullptr);
            plain.ReadToEnd();
            ASSERT_FALSE(plain.ParseContext().Errors().has_value()) << fixture;
            const std::vector<std::string> segments = SegmentsOf(plain.GetJson());
            for (std::size_t st = 0; st < segments.size(); ++st) {
                if (TagOf(segments[st]) != "ST") continue;
                std::size_t se = st + 1;
                while (se < segments.size() && TagOf(segments[se]) != "SE") ++se;
                for (std::size_t first = st + 1; first < se; ++first)
                    for (std::size_t last = first; last < se; ++last) {
                        std::vector<std::string> mutated(segments.begin(), segments.begin() + last + 1);
                        mutated.insert(mutated.end(), segments.begin() + first, segments.begin() + last + 1);
                        mutated.insert(mutated.end(), segments.begin() + last + 1, segments.end());
                        std::string input, run;
                        for (const std::string& segment : mutated) input += segment;
                        for (std::size_t i = first; i <= last; ++i) run.append(" ").append(TagOf(segments[i]));
                        SCOPED_TRACE(variant + fixture + ", run" + run + " from segment " + std::to_string(first));
                        ++tried;

                        X12Reader reader(input, client, OperationMode::Json, nullptr);
                        reader.ReadToEnd();
                        if (reader.ParseContext().Errors().has_value()) continue;
                        accepted.insert(variant + run);
                        ++read;
                        const std::string json(reader.GetJson());
                        ASSERT_EQ(X12ToolsTesting::JsonProblem(json), std::nullopt) << json;
                        const std::vector<std::string> written = SegmentsOf(json);
                        ASSERT_EQ(written.size(), mutated.size()) << json;
                        for (std::size_t i = 0; i < written.size(); ++i)
                            ASSERT_EQ(Compared(written[i]), Compared(mutated[i])) << "segment " << i;

                        X12Reader validating(input, client, OperationMode::Json | OperationMode::Validate,
                                             nullptr, &X12Validator::Make);
                        validating.ReadToEnd();
                        EXPECT_EQ(std::string(validating.GetJson()), json);
                    }
            }
        }
    }
    // Among them the repeats that were once lost: a second BEG, a second N4
    // in a party loop, a TD5 after TD1 that starts the shipment's any-order
    // group again, a second occurrence of a loop that may occur once.
    for (const char* run : {" BEG", " N4", " TD5 TD1", "once  N1 N3 N4"}) EXPECT_EQ(accepted.count(run), 1u) << run;
    EXPECT_GT(read, tried / 4) << read << " of " << tried;
}

}  // namespace
