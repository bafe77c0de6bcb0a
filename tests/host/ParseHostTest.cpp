#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "HostLibrary.h"

namespace {

class SetMap : public testing::Test {
protected:
    const HostLibrary& x = HostLibrary::Get();
    void SetUp() override { ASSERT_EQ(x.ClearCache(), X12TOOLS_OK); }
    void TearDown() override { x.ClearCache(); }
};

TEST_F(SetMap, ReadsAMapAndKeepsItOnFailure) {
    const std::string map = FixtureMap();
    EXPECT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    const std::string null = "null";
    EXPECT_EQ(x.SetMap(Bytes(null), Length(null)), X12TOOLS_MAP_INVALID);
    const std::string broken = "{";
    EXPECT_EQ(x.SetMap(Bytes(broken), Length(broken)), X12TOOLS_UNEXPECTED_ERROR);
    const std::string typed = R"({"maps":{"850:004010":{"type":"1"}}})";
    EXPECT_EQ(x.SetMap(Bytes(typed), Length(typed)), X12TOOLS_UNEXPECTED_ERROR);
    const std::string bom = "\xEF\xBB\xBF{}";
    EXPECT_EQ(x.SetMap(Bytes(bom), Length(bom)), X12TOOLS_UNEXPECTED_ERROR);
    const std::string empty = "{}";
    EXPECT_EQ(x.SetMap(Bytes(empty), Length(empty)), X12TOOLS_OK);
}

}  // namespace

namespace {

struct ParseResult {
    int status = -1;
    int total = -1;
    int jsonLength = -1;
    std::string json;
};

class Parse : public FixtureMapTest {
protected:

    // Asks for the size, then parses into a buffer of exactly that size.
    ParseResult Run(const std::string& input, int mode = X12TOOLS_MODE_PARSE, const std::string* config = nullptr) {
        ParseResult r;
        const std::uint8_t* c = config ? Bytes(*config) : nullptr;
        const int cl = config ? Length(*config) : 0;
        r.status = x.Parse(Bytes(input), Length(input), mode, c, cl, nullptr, 0, &r.total, &r.jsonLength);
        if (r.status != X12TOOLS_BUFFER_TOO_SMALL) return r;
        EXPECT_GT(r.total, 0);
        std::string buffer(static_cast<std::size_t>(r.total) + 1, '#');
        r.status = x.Parse(Bytes(input), Length(input), mode, c, cl, reinterpret_cast<std::uint8_t*>(buffer.data()),
                           r.total, &r.total, &r.jsonLength);
        EXPECT_EQ(buffer.back(), '#') << "a byte past *total was written";
        buffer.pop_back();
        r.json = buffer;
        return r;
    }
};

const std::string kISA = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*"
                         "000000001*0*T*:~";

}  // namespace

TEST_F(Parse, WholeRoadOnTheFixtures) {
    for (const char* name : {"850_sample", "856_sample", "mixed_sample"}) {
        SCOPED_TRACE(name);
        ParseResult r = Run(Fixture(std::string(name) + ".x12"));
        EXPECT_EQ(r.status, X12TOOLS_OK);
        EXPECT_EQ(r.jsonLength, 0);
        EXPECT_EQ(r.json, Fixture(std::string(name) + ".parsed.json"));
        EXPECT_EQ(r.total, static_cast<int>(r.json.size()));
    }
}

// Interchanges written with delimiters of their own: each reads exactly as
// it reads alone, and names its own delimiters.
TEST_F(Parse, EachInterchangeWithItsOwnSeparators) {
    const std::string input = Fixture("multi_separators.x12");
    ParseResult whole = Run(input);
    ASSERT_EQ(whole.status, X12TOOLS_OK);

    std::string joined = "[";
    for (std::size_t at = 0; at < input.size();) {
        std::size_t next = input.find("\nISA", at);
        next = next == std::string::npos ? input.size() : next + 1;
        ParseResult alone = Run(input.substr(at, next - at));
        ASSERT_EQ(alone.status, X12TOOLS_OK);
        if (joined.size() > 1) joined += ",";
        joined += alone.json.substr(1, alone.json.size() - 2);
        at = next;
    }
    joined += "]";
    EXPECT_EQ(whole.json, joined);

    rapidjson::Document document;
    document.Parse(whole.json.data(), whole.json.size());
    ASSERT_FALSE(document.HasParseError());
    ASSERT_EQ(document.Size(), 3u);
    const char* delimiters[][2] = {{"~", "*"}, {"'", "|"}, {"~", "*"}};
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        EXPECT_STREQ(document[i]["SegmentDelimiter"].GetString(), delimiters[i][0]);
        EXPECT_STREQ(document[i]["DataElementDelimiter"].GetString(), delimiters[i][1]);
    }
    // The second interchange's composite, cut at its own component separator.
    const auto& second = document[1]["Groups"][0]["Transactions"][0]["REF"][1]["ReferenceIdentifier_4"];
    EXPECT_STREQ(second["ReferenceIdentificationQualifier_1"].GetString(), "PD");
    EXPECT_STREQ(second["ReferenceIdentification_2"].GetString(), "PROMO7");
    EXPECT_EQ(document[1]["Groups"].Size(), 2u);
}

TEST_F(Parse, SizeQueryAndSmallBuffer) {
    const std::string input = Fixture("850_sample.x12");
    int total = 0, jsonLength = -1;
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), 1, nullptr, 0, nullptr, 0, &total, &jsonLength),
              X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_GT(total, 0);
    EXPECT_EQ(jsonLength, 0);
    std::string small(static_cast<std::size_t>(total - 1), '#');
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), 1, nullptr, 0, reinterpret_cast<std::uint8_t*>(small.data()),
                      total - 1, &total, &jsonLength),
              X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_EQ(small, std::string(small.size(), '#'));
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), 1, nullptr, 0, nullptr, total, &total, &jsonLength),
              X12TOOLS_OUTPUT_NULL);
}

// The code of the first error the reader recorded, and no output.
TEST_F(Parse, DataErrorsBecomeTheStatus) {
    const std::string gs = "GS*PO*S*R*20261217*0930*1*X*004010~";
    const std::string body = "BEG*00*SA*PO-1**20261215~";
    struct Case {
        const char* what;
        std::string input;
        int status;
    };
    const std::vector<Case> cases = {
        {"segment without a place", kISA + gs + "ST*850*0001~" + body + "ZZZ*1~SE*3*0001~GE*1*1~IEA*1*000000001~", 102},
        {"no template for the transaction set", kISA + gs + "ST*810*0001~SE*2*0001~GE*1*1~IEA*1*000000001~", 201},
        {"envelope segment inside a transaction set", kISA + gs + "ST*850*0001~" + body + "GE*1*1~IEA*1*000000001~", 202},
        {"ST without version", kISA + "ST*850*0001~SE*2*0001~IEA*1*000000001~", 211},
        {"ST while the previous set lacks SE",
         kISA + gs + "ST*850*0001~" + body + "ST*850*0002~" + body + "SE*3*0002~GE*2*1~IEA*1*000000001~", 430},
        {"no ISA header", "GS*PO~", X12TOOLS_UNEXPECTED_ERROR},
        {"a later ISA cut off before ISA16", kISA + "IEA*0*000000001~" + kISA.substr(0, 90), 404},
        {"a later ISA whose component separator is a letter",
         kISA + "IEA*0*000000001~" + kISA.substr(0, kISA.size() - 2) + "B~IEA*0*000000001~", 427},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParseResult r = Run(c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.total, 0);
        EXPECT_EQ(r.jsonLength, 0);
    }
}

TEST_F(Parse, ModesAndConfigurations) {
    const std::string input = Fixture("850_sample.x12");
    const std::string expected = Fixture("850_sample.parsed.json");
    for (int mode : {0, 4, -1}) {
        int total = -7, jsonLength = -7;
        EXPECT_EQ(x.Parse(Bytes(input), Length(input), mode, nullptr, 0, nullptr, 0, &total, &jsonLength),
                  X12TOOLS_MODE_INVALID);
        EXPECT_EQ(total, -7);
    }
    // Acknowledgments are not part of this build: mode 3 fails rather than pretends.
    EXPECT_EQ(Run(input, X12TOOLS_MODE_ACKNOWLEDGE).status, X12TOOLS_UNEXPECTED_ERROR);

    const std::string null = "null";
    ParseResult r = Run(input, 1, &null);
    EXPECT_EQ(r.status, X12TOOLS_CONFIG_INVALID);
    EXPECT_EQ(r.total, 0);
    for (std::string config : {std::string("{}"), std::string(R"({"split":{"segment_id":"ST"}})"),
                               std::string(R"({"VALIDATE":{"snip_level":3,"regex":"^[A-Z]*$"},"x":[1]})")}) {
        SCOPED_TRACE(config);
        r = Run(input, 1, &config);
        EXPECT_EQ(r.status, X12TOOLS_OK);
        EXPECT_EQ(r.json, expected);
    }
    for (std::string config : {std::string("["), std::string(R"({"validate":{"snip_level":"3"}})"),
                               std::string(R"({"validate":{"regex":"[A-"}})")}) {
        SCOPED_TRACE(config);
        EXPECT_EQ(Run(input, 1, &config).status, X12TOOLS_UNEXPECTED_ERROR);
    }
}

TEST_F(Parse, NeedsAMap) {
    const std::string input = Fixture("850_sample.x12");
    x.ClearCache();
    EXPECT_EQ(Run(input).status, X12TOOLS_MAP_NOT_SET);
    const std::string empty = "{}";
    ASSERT_EQ(x.SetMap(Bytes(empty), Length(empty)), X12TOOLS_OK);
    EXPECT_EQ(Run(input).status, 201);
}

// A parse keeps the map it took at its checks while other threads replace
// or drop the process's map.
TEST_F(Parse, MapReplacedWhileParsing) {
    std::string input = kISA + "GS*PO*S*R*20261217*0930*1*X*004010~";
    const std::string set = "ST*850*0001~BEG*00*SA*PO-1**20261215~SE*3*0001~";
    for (int i = 0; i < 400; ++i) input += set;
    input += "GE*400*1~IEA*1*000000001~";
    const std::string good = FixtureMap();
    const std::string empty = "{}";

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 3 == 0) x.SetMap(Bytes(empty), Length(empty));
            else if (i % 3 == 1) x.ClearCache();
            else x.SetMap(Bytes(good), Length(good));
        }
    });
    std::string reference;
    int seen[3] = {0, 0, 0};
    for (int i = 0; i < 60; ++i) {
        int total = 0, jsonLength = 0;
        std::vector<std::uint8_t> out(1 << 20);
        int status = x.Parse(Bytes(input), Length(input), 1, nullptr, 0, out.data(), static_cast<int>(out.size()),
                             &total, &jsonLength);
        if (status == X12TOOLS_OK) {
            std::string json(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(total));
            if (reference.empty()) reference = json;
            EXPECT_EQ(json, reference);
            ++seen[0];
        } else if (status == 201) {
            ++seen[1];
        } else {
            EXPECT_EQ(status, X12TOOLS_MAP_NOT_SET);
            ++seen[2];
        }
    }
    stop = true;
    changer.join();
}
