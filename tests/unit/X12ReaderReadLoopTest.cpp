#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/ModelClientMap.h"
#include "formats/TemplateResolverContext.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<const IModelClient> FixtureClient() {
    const std::string map = std::string(R"({"maps":{)") +
                            R"("850:004010":{"type":1,"name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
                            R"("856:004010":{"type":1,"name":"856_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
    auto resolver = TemplateResolverContext::Default().ReadTemplateResolver(
        {reinterpret_cast<const std::uint8_t*>(map.data()), map.size()});
    return std::make_shared<ModelClientMap>(std::move(*resolver));
}

const std::string kISA = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*"
                         "000000001*0*T*:~";
const std::string kGS = "GS*PO*S*R*20261217*0930*1*X*004010~";

TEST(X12ReaderReadLoop, ReadToEndGivesTheWholeDocumentOnce) {
    const std::string input = Fixture("850_sample.x12");
    X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
    reader.ReadToEnd(false);
    EXPECT_FALSE(reader.ParseContext().Errors().has_value());
    EXPECT_EQ(reader.GetJson(), Fixture("850_sample.parsed.json"));
    reader.Flush();  // a second flush changes nothing
    EXPECT_EQ(reader.GetJson(), Fixture("850_sample.parsed.json"));
    EXPECT_FALSE(reader.Read());
    reader.Dispose();
}

TEST(X12ReaderReadLoop, SplitPartsAreShownOnceRightAfterTheirSegment) {
    const std::string input = kISA + kGS + "ST*850*0001~BEG*00*SA*P1**20261215~SE*3*0001~~" +
                              "ST*850*0002~BEG*00*SA*P2**20261215~SE*3*0002~GE*2*1~IEA*1*000000001~";
    ReadOptions options;
    options.Splitter = Splitter{std::nullopt, "ST", 0};
    X12Reader reader(input, FixtureClient(), OperationMode::Json, &options);
    std::vector<std::string> parts;
    while (reader.Read()) {
        std::string_view json = reader.GetJson();
        if (!json.empty()) parts.emplace_back(json);
    }
    reader.Flush();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].rfind(R"({"ST":{"TransactionSetIdentifierCode_1":"850","TransactionSetControlNumber_2":"0001"})", 0), 0u);
    EXPECT_TRUE(parts[1].ends_with(R"("Model":"X12_004010_850"})"));
    const std::string document(reader.GetJson());
    EXPECT_NE(document.find(R"("Transactions":[],"GE")"), std::string::npos) << document;
}

TEST(X12ReaderReadLoop, ErrorsAreRecordedAtOneBasedPositions) {
    {
        // 430 at the second ST (position 6), and reading goes on.
        const std::string input = kISA + kGS + "ST*850*0001~BEG*00*SA*P1**20261215~ST*850*0002~SE*2*0002~GE*1*1~IEA*1*000000001~";
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        reader.ReadToEnd(false);
        const auto& errors = reader.ParseContext().Errors();
        ASSERT_TRUE(errors && !errors->empty());
        EXPECT_EQ(errors->front().Code, 430);
        EXPECT_EQ(errors->front().Index, 5);
        EXPECT_FALSE(reader.GetJson().empty());
    }
    {
        // 211 stops the reading at the ST (position 2).
        const std::string input = kISA + "ST*850*0001~BEG*00*SA*P1**20261215~SE*3*0001~IEA*1*000000001~";
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        EXPECT_TRUE(reader.Read());
        EXPECT_FALSE(reader.Read());
        const auto& errors = reader.ParseContext().Errors();
        ASSERT_TRUE(errors && errors->size() == 1);
        EXPECT_EQ(errors->front().Code, 211);
        EXPECT_EQ(errors->front().Index, 2);
    }
    {
        // No template: 201 with the failure's own text.
        const std::string input = kISA + kGS + "ST*810*0001~SE*2*0001~GE*1*1~IEA*1*000000001~";
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        reader.ReadToEnd(false);
        const auto& errors = reader.ParseContext().Errors();
        ASSERT_TRUE(errors && errors->size() == 1);
        EXPECT_EQ(errors->front().Code, 201);
        EXPECT_EQ(errors->front().Index, 3);
    }
}

TEST(X12ReaderReadLoop, GetJsonNeedsJsonMode) {
    const std::string input = Fixture("850_sample.x12");
    X12Reader reader(input, FixtureClient(), OperationMode::Default, nullptr);
    reader.ReadToEnd(false);
    try {
        (void)reader.GetJson();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Enable JSON mode.");
    }
}

}  // namespace
