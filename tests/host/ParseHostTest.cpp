/*
 * Checks the library's exported calls in process, through one HostLibrary instance: a map is set,
 * X12 text is parsed in modes 1 to 3, and status codes, byte counts and JSON are compared with
 * fixtures or with text written out here. Parse::Run carries the usual path, a size query followed
 * by a call with a buffer of that size, and jsonLength then tells where the data JSON ends and the
 * validation result begins. The map is state kept inside the library between calls, so a test that
 * sets, clears or replaces it decides what later calls see. The logger is such state too, and has
 * to be shut down before its file is read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "AckText.h"
#include "HostLibrary.h"
#include "JsonChecks.h"

namespace {

// Clears the library's map before and after each test, so that a map set by one test is not what
// the next one finds. A failed clear in SetUp stops the test before its body runs.
class SetMap : public testing::Test {
protected:
    const HostLibrary& x = HostLibrary::Get();
    void SetUp() override { ASSERT_EQ(x.ClearCache(), X12TOOLS_OK); }
    void TearDown() override { x.ClearCache(); }
};

TEST_F(SetMap, ReadsAMapAndKeepsItOnFailure) {
    const std::string map = FixtureMap();
    EXPECT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    // JSON null is well-formed but holds no map, and has a status of its own. Text that does not
    // parse and a member of the wrong type both end in the general X12TOOLS_UNEXPECTED_ERROR.
    const std::string null = "null";
    EXPECT_EQ(x.SetMap(Bytes(null), Length(null)), X12TOOLS_MAP_INVALID);
    const std::string broken = "{";
    EXPECT_EQ(x.SetMap(Bytes(broken), Length(broken)), X12TOOLS_UNEXPECTED_ERROR);
    // The type is the string "1" here, where a working map entry has the number 1; it is not
    // converted.
    const std::string typed = R"({"maps":{"850:004010":{"type":"1"}}})";
    EXPECT_EQ(x.SetMap(Bytes(typed), Length(typed)), X12TOOLS_UNEXPECTED_ERROR);
    // The three bytes are a UTF-8 byte order mark. The "{}" behind it is accepted on its own
    // below, so the mark alone causes the failure.
    const std::string bom = "\xEF\xBB\xBF{}";
    EXPECT_EQ(x.SetMap(Bytes(bom), Length(bom)), X12TOOLS_UNEXPECTED_ERROR);
    // An object without "maps" is a valid map with no entries. That differs from having no map: a
    // parse then fails with 201 and not with X12TOOLS_MAP_NOT_SET, as NeedsAMap shows.
    const std::string empty = "{}";
    EXPECT_EQ(x.SetMap(Bytes(empty), Length(empty)), X12TOOLS_OK);
}

}  // namespace

namespace {

// The numbers start at -1 so that a zero seen by a test was written by the library and is not a
// leftover. json stays empty unless the second call of Run was made.
struct ParseResult {
    int status = -1;
    int total = -1;
    int jsonLength = -1;
    std::string json;
};

// The tests below parse without setting a map first, so they rely on the base class having the
// fixture map in place, and x ready, when a body starts.
class Parse : public FixtureMapTest {
protected:

    // Asks for the size, then parses into a buffer of exactly that size.
    ParseResult Run(const std::string& input, int mode = X12TOOLS_MODE_PARSE, const std::string* config = nullptr) {
        ParseResult r;
        // A null pointer with length 0 stands for "no configuration". It is not the same as the
        // JSON text "null", which is refused with X12TOOLS_CONFIG_INVALID.
        const std::uint8_t* c = config ? Bytes(*config) : nullptr;
        const int cl = config ? Length(*config) : 0;
        r.status = x.Parse(Bytes(input), Length(input), mode, c, cl, nullptr, 0, &r.total, &r.jsonLength);
        // The size query succeeds by answering X12TOOLS_BUFFER_TOO_SMALL. Another status is the
        // final answer, for example a data error or a bad configuration, and there is nothing to
        // fetch.
        if (r.status != X12TOOLS_BUFFER_TOO_SMALL) return r;
        EXPECT_GT(r.total, 0);
        // One byte more than the library is told about. With a total of 10 the string has 11
        // characters, the capacity passed is 10, and buffer[10] must still be '#' afterwards.
        std::string buffer(static_cast<std::size_t>(r.total) + 1, '#');
        // r.total goes in by value as the capacity and by address as a result, so the library's
        // write cannot change the capacity. r.json keeps the length from the first call; a test
        // that compares r.total with r.json.size() therefore checks that both calls agree on the
        // size.
        r.status = x.Parse(Bytes(input), Length(input), mode, c, cl, reinterpret_cast<std::uint8_t*>(buffer.data()),
                           r.total, &r.total, &r.jsonLength);
        EXPECT_EQ(buffer.back(), '#') << "a byte past *total was written";
        buffer.pop_back();
        r.json = buffer;
        return r;
    }
};

// Exactly 106 characters, with "*" between elements, ":" as component separator and "~" as
// terminator. DataErrorsBecomeTheStatus cuts it at fixed positions, so its length and layout must
// not change.
const std::string kISA = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*"
                         "000000001*0*T*:~";

}  // namespace

TEST_F(Parse, WholeRoadOnTheFixtures) {
    for (const char* name : {"850_sample", "856_sample", "mixed_sample"}) {
        SCOPED_TRACE(name);
        ParseResult r = Run(Fixture(std::string(name) + ".x12"));
        EXPECT_EQ(r.status, X12TOOLS_OK);
        // Mode 1 returns one document only, and jsonLength is 0 then, not the length of that
        // document.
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

    // The expected text is put together from separate parses, one for each interchange, so
    // delimiters carried over from one interchange to the next would show as a difference.
    std::string joined = "[";
    for (std::size_t at = 0; at < input.size();) {
        // The position at stands on the "I" of an ISA, so the search finds the following
        // interchange. Adding 1 steps over the line break, which stays at the end of the piece
        // before it.
        std::size_t next = input.find("\nISA", at);
        next = next == std::string::npos ? input.size() : next + 1;
        ParseResult alone = Run(input.substr(at, next - at));
        ASSERT_EQ(alone.status, X12TOOLS_OK);
        // A size above 1 means that something already follows the opening bracket, so a comma is
        // due.
        if (joined.size() > 1) joined += ",";
        // Each result is an array of its own. Dropping its first and last character turns
        // "[{...}]" into "{...}", ready to be joined to the others.
        joined += alone.json.substr(1, alone.json.size() - 2);
        at = next;
    }
    joined += "]";
    EXPECT_EQ(whole.json, joined);

    // The comparison above would also pass if both ways of parsing made the same mistake, so the
    // delimiters and one composite are checked against fixed values as well.
    rapidjson::Document document;
    document.Parse(whole.json.data(), whole.json.size());
    ASSERT_FALSE(document.HasParseError());
    ASSERT_EQ(document.Size(), 3u);
    // The third pair equals the first, which shows that the delimiters of the second interchange
    // end with it.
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
    // One byte short of what is needed. The buffer must come back untouched, so a caller never
    // sees the beginning of a document it did not have room for.
    std::string small(static_cast<std::size_t>(total - 1), '#');
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), 1, nullptr, 0, reinterpret_cast<std::uint8_t*>(small.data()),
                      total - 1, &total, &jsonLength),
              X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_EQ(small, std::string(small.size(), '#'));
    // Null output is a size query only together with capacity 0. With a capacity above 0 it is a
    // mistake of the caller and has its own status.
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), 1, nullptr, 0, nullptr, total, &total, &jsonLength),
              X12TOOLS_OUTPUT_NULL);
}

// The code of the first error the reader recorded, and no output.
TEST_F(Parse, DataErrorsBecomeTheStatus) {
    // The closing 004010 is the version that, with the set's number, picks the template:
    // "850:004010" is a map key. The cases without it end in 211.
    const std::string gs = "GS*PO*S*R*20261217*0930*1*X*004010~";
    const std::string body = "BEG*00*SA*PO-1**20261215~";
    struct Case {
        const char* what;
        std::string input;
        int status;
    };
    // Two cases depend on positions in kISA. Its first 90 characters end with the separator after
    // 00401, so ISA13 to ISA16 are missing. Dropping the last two characters removes ":~", and
    // "B~" then makes the letter B the component separator. Input that does not begin with an ISA
    // gets the general error and not a data code.
    const std::vector<Case> cases = {
        {"segment without a place", kISA + gs + "ST*850*0001~" + body + "ZZZ*1~SE*3*0001~GE*1*1~IEA*1*000000001~", 102},
        {"no template for the transaction set", kISA + gs + "ST*810*0001~SE*2*0001~GE*1*1~IEA*1*000000001~", 201},
        {"envelope segment inside a transaction set", kISA + gs + "ST*850*0001~" + body + "GE*1*1~IEA*1*000000001~", 202},
        {"ST without version", kISA + "ST*850*0001~SE*2*0001~IEA*1*000000001~", 211},
        {"GS without version", kISA + "GS*PO*S*R*20261217*0930*1*X~ST*850*0001~" + body + "SE*3*0001~GE*1*1~" +
         "IEA*1*000000001~", 211},
        {"ST while the previous set lacks SE",
         kISA + gs + "ST*850*0001~" + body + "ST*850*0002~" + body + "SE*3*0002~GE*2*1~IEA*1*000000001~", 430},
        {"no ISA header", "GS*PO~", X12TOOLS_UNEXPECTED_ERROR},
        {"a later ISA cut off before ISA16", kISA + "IEA*0*000000001~" + kISA.substr(0, 90), 404},
        {"a later ISA whose component separator is a letter",
         kISA + "IEA*0*000000001~" + kISA.substr(0, kISA.size() - 2) + "B~IEA*0*000000001~", 427},
    };
    // Mode 2 answers the same: the validation of an input with parse errors
    // is never handed out, and never fails in their place.
    for (const Case& c : cases) {
        for (const int mode : {X12TOOLS_MODE_PARSE, X12TOOLS_MODE_VALIDATE}) {
            SCOPED_TRACE(std::string(c.what) + " in mode " + std::to_string(mode));
            ParseResult r = Run(c.input, mode);
            EXPECT_EQ(r.status, c.status);
            // Run starts both numbers at -1, so the zeros show that the library resets its outputs
            // when the data is at fault.
            EXPECT_EQ(r.total, 0);
            EXPECT_EQ(r.jsonLength, 0);
        }
    }
}

// Mode 2: the data JSON, exactly as mode 1 gives it, then the
// validation-result JSON; *jsonLength is where the second begins.
TEST_F(Parse, ValidationModeOnTheFixtures) {
    // Ends before the count on purpose; each case adds its own number and the closing brace, as in
    // clean + "34}".
    const std::string clean = R"({"errors":[],"errors_count":0,"data_count":)";
    struct Case {
        const char* name;
        std::string input;
        std::string data;        // the data JSON
        std::string validation;  // the validation-result JSON
    };
    std::string plantedPo = Fixture("850_sample.x12");
    // Month 12 becomes 13 and the length stays at 27 characters. If the fixture no longer held
    // this text, find would return npos and replace would throw, so the case cannot quietly test
    // unchanged input. The error names element 5 because the empty BEG04 is counted too.
    plantedPo.replace(plantedPo.find("BEG*00*SA*PO-1001**20261215"), 27, "BEG*00*SA*PO-1001**20261315");
    std::string plantedAsn = Fixture("856_sample.x12");
    // "B^X" makes X the second repetition, hence repetition_index 2. This one change gives two
    // errors at the same place: 17 for the code and 21 for the number of repetitions.
    plantedAsn.replace(plantedAsn.find("TD5*B*2"), 7, "TD5*B^X*2");
    // The set has 26 segments, SE included. With ISA and GS in front, SE is segment 2 + 26 = 28 of
    // the input, which is the index expected for error 204.
    plantedAsn.replace(plantedAsn.find("SE*26*0701"), 10, "SE*27*0701");
    const Case cases[] = {
        {"850", Fixture("850_sample.x12"), Fixture("850_sample.parsed.json"), clean + "34}"},
        {"856", Fixture("856_sample.x12"), Fixture("856_sample.parsed.json"), clean + "30}"},
        {"mixed", Fixture("mixed_sample.x12"), Fixture("mixed_sample.parsed.json"), clean + "46}"},
        {"850 with a 13th month", plantedPo, "",
         R"({"errors":[{"index":4,"element_index":5,"composite_index":1,"repetition_index":0,"code":26,)"
         R"("message":"Invalid date - the date format is incorrect"}],"errors_count":1,"data_count":34})"},
        {"856 with a repeated code and a wrong count", plantedAsn, "",
         R"({"errors":[{"index":6,"element_index":1,"composite_index":1,"repetition_index":2,"code":17,)"
         R"("message":"Invalid EDI code"},)"
         R"({"index":6,"element_index":1,"composite_index":1,"repetition_index":2,"code":21,)"
         R"("message":"Data element exceeded the maximum allowed repetitions"},)"
         R"({"index":28,"element_index":0,"composite_index":0,"repetition_index":0,"code":204,)"
         R"("message":"Number of included segments does not match actual count"}],"errors_count":3,"data_count":30})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = Run(c.input, X12TOOLS_MODE_VALIDATE);
        ASSERT_EQ(r.status, X12TOOLS_OK);
        EXPECT_EQ(r.total, static_cast<int>(r.json.size()));
        ASSERT_GT(r.jsonLength, 0);
        // The two documents follow each other without a separator, so jsonLength is the only thing
        // that tells them apart.
        const std::string data = r.json.substr(0, static_cast<std::size_t>(r.jsonLength));
        const std::string validation = r.json.substr(static_cast<std::size_t>(r.jsonLength));
        // No fixture holds the data JSON of a planted input. Its case leaves data empty, and the
        // mode 1 result for the same input is expected in its place: validation errors do not
        // alter the data.
        EXPECT_EQ(data, c.data.empty() ? Run(c.input).json : c.data);
        EXPECT_EQ(validation, c.validation);
        EXPECT_EQ(X12ToolsTesting::JsonProblem(validation), std::nullopt);
    }
}

// The size query counts both documents; the retry writes exactly that many
// bytes, the same as a call with a larger buffer.
TEST_F(Parse, SizeQueryInValidationMode) {
    const std::string input = Fixture("856_sample.x12");
    int total = 0, jsonLength = -1;
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_VALIDATE, nullptr, 0, nullptr, 0, &total,
                      &jsonLength),
              X12TOOLS_BUFFER_TOO_SMALL);
    // Both expected lengths come from known text and not from the library, so a wrong count cannot
    // confirm itself.
    const int data = static_cast<int>(Fixture("856_sample.parsed.json").size());
    const std::string validation = R"({"errors":[],"errors_count":0,"data_count":30})";
    EXPECT_EQ(jsonLength, data);
    EXPECT_EQ(total, data + static_cast<int>(validation.size()));
    std::string small(static_cast<std::size_t>(total - 1), '#');
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_VALIDATE, nullptr, 0,
                      reinterpret_cast<std::uint8_t*>(small.data()), total - 1, &total, &jsonLength),
              X12TOOLS_BUFFER_TOO_SMALL);
    // The validation text has 46 characters, so this buffer would have held the whole data JSON
    // with 45 bytes to spare. Even so nothing may be written: it is both documents or neither.
    EXPECT_EQ(small, std::string(small.size(), '#'));
    std::string large(static_cast<std::size_t>(total) + 16, '#');
    EXPECT_EQ(x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_VALIDATE, nullptr, 0,
                      reinterpret_cast<std::uint8_t*>(large.data()), total + 16, &total, &jsonLength),
              X12TOOLS_OK);
    EXPECT_EQ(large.substr(static_cast<std::size_t>(data), validation.size()), validation);
    // The capacity was 16 bytes larger than needed. The spare bytes keep their '#', so the library
    // neither pads nor terminates its output.
    EXPECT_EQ(large.substr(static_cast<std::size_t>(total)), std::string(16, '#'));
}

// Mode 3: as mode 2, and the validation result carries the acknowledgment
// in "ack", written with the settings of the configuration's "ack" section
// (every flag off without one), whether or not there is a "validate"
// section. Each acknowledgment reads back through parse in mode 2 without
// an error.
TEST_F(Parse, AcknowledgmentModeOnTheFixtures) {
    std::string planted = Fixture("850_sample.x12");
    planted.replace(planted.find("DTM*002*20261230"), 16, "DTM*002*20261330");
    // Sender and receiver are swapped against the input, since the acknowledgment travels back.
    // The letters stand where WithoutClock masks the date and time, which differ from run to run.
    const std::string isa =
        "ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *yymmdd*hhmm*U*00401*000000001*0*T*:~";
    const std::string gs999 = "GS*FA*RECEIVERID*SENDERID*ccyymmdd*hhmm*1*X*005010X231A1~ST*999*0001*005010X231A1~";
    const std::string tail = "GE*1*1~IEA*1*000000001~";
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> config;
        std::string ack;  // clock fields masked
    };
    // Without gen_for_valid only sets with errors get a loop; with it each set gets one. SE counts
    // its own set: ST, AK1, AK9 and SE make 4, and the loop AK2, IK3, IK4, IK5 brings that to 8. A
    // set marked E still counts as accepted, so AK9 stays at 2*2*2.
    const Case cases[] = {
        {"850 accepted", Fixture("850_sample.x12"), std::nullopt,
         isa + gs999 + "AK1*PO*1*004010~AK9*A*2*2*2~SE*4*0001~" + tail},
        {"850 with a 13th month", planted, std::nullopt,
         isa + gs999 + "AK1*PO*1*004010~AK2*850*0001~IK3*DTM*5**8~IK4*2*373*8*20261330~IK5*E~AK9*A*2*2*2~"
                       "SE*8*0001~" + tail},
        {"997 with a loop for every set, no validate section", Fixture("850_sample.x12"),
         R"({"ack":{"gen997":true,"gen_for_valid":true}})",
         isa + "GS*FA*RECEIVERID*SENDERID*ccyymmdd*hhmm*1*X*004010~ST*997*0001~AK1*PO*1~AK2*850*0001~AK5*A~"
               "AK2*850*0002~AK5*A~AK9*A*2*2*2~SE*8*0001~" + tail},
        {"validate and ack sections", planted, R"({"validate":{"snip_level":4},"ack":{"gen997":true}})",
         isa + "GS*FA*RECEIVERID*SENDERID*ccyymmdd*hhmm*1*X*004010~ST*997*0001~AK1*PO*1~AK2*850*0001~"
               "AK3*DTM*5**8~AK4*2*373*8*20261330~AK5*E~AK9*A*2*2*2~SE*8*0001~" + tail},
        // Nothing validated, nothing recorded: nothing to acknowledge.
        {"snip level 1", planted, R"({"validate":{"snip_level":1}})", ""},
        {"TA1 asked for", Fixture("ta1_sample.x12"), std::nullopt,
         "ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *yymmdd*hhmm*U*00401*000000001*0*T*:~"
         "TA1*000000021*261218*1015*A*000~" + gs999 + "AK1*PO*21*004010~AK9*A*1*1*1~SE*4*0001~" + tail},
        {"TA1 supressed", Fixture("ta1_sample.x12"), R"({"ack":{"supress_ta1":true}})",
         isa + gs999 + "AK1*PO*21*004010~AK9*A*1*1*1~SE*4*0001~" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = Run(c.input, X12TOOLS_MODE_ACKNOWLEDGE, c.config ? &*c.config : nullptr);
        ASSERT_EQ(r.status, X12TOOLS_OK);
        // The size query counted both documents, the acknowledgment included.
        EXPECT_EQ(r.total, static_cast<int>(r.json.size()));
        ASSERT_GT(r.jsonLength, 0);
        const std::string data = r.json.substr(0, static_cast<std::size_t>(r.jsonLength));
        const std::string validation = r.json.substr(static_cast<std::size_t>(r.jsonLength));
        EXPECT_EQ(data, Run(c.input).json);
        EXPECT_EQ(X12ToolsTesting::JsonProblem(validation), std::nullopt);
        // Mode 3 must always carry the member, even when it is empty as for snip level 1. An
        // absent member is what mode 2 gives, checked at the end.
        const std::optional<std::string> ack = AckMember(validation);
        ASSERT_TRUE(ack.has_value()) << validation;
        EXPECT_EQ(WithoutClock(*ack), c.ack);

        // An empty acknowledgment has no ISA, and parsing it would fail.
        if (ack->empty()) continue;
        // Reading it back needs templates for 997 and 999 in the current map; without them the
        // status would be 201.
        const ParseResult back = Run(*ack, X12TOOLS_MODE_VALIDATE);
        ASSERT_EQ(back.status, X12TOOLS_OK);
        // Only the start is compared, because data_count differs from case to case.
        EXPECT_NE(back.json.find(R"({"errors":[],"errors_count":0,"data_count":)"), std::string::npos)
            << back.json.substr(static_cast<std::size_t>(back.jsonLength));
    }
    // Mode 2 carries no acknowledgment.
    const ParseResult validated = Run(planted, X12TOOLS_MODE_VALIDATE);
    ASSERT_EQ(validated.status, X12TOOLS_OK);
    EXPECT_EQ(AckMember(validated.json.substr(static_cast<std::size_t>(validated.jsonLength))), std::nullopt);
}

// A format set whose loop L (T, then loop M) lets its inner loop M begin with
// the same term T: the parser places a second T as M's trigger, while the
// structure walk, which starts a new repetition of L at every T, then meets
// the Z after it where L has no place for it. Mode 1 still gives its JSON;
// mode 2 fails cleanly with 501 instead of handing out a result that checked
// nothing.
TEST_F(Parse, AFormatSetTheStructureWalkCannotFollowIs501) {
    const auto dir = ScratchDirectory("malformed-format-set");
    std::filesystem::create_directories(dir);
    // The numbers in "S" are keys of "Terms". L lists 46 and 47, M lists 46 and 48: the shared
    // term 46, whose parent is L's term 45, is what makes the set malformed. The temporary stream
    // closes at the end of the statement, so the file is complete before it is read.
    std::ofstream(dir / "850.json") << R"({
  "Elements": {"900001": {"Tag": "143", "Min": 3, "Max": 3, "T": "X12_AN"},
               "900002": {"Tag": "329", "Min": 4, "Max": 9, "T": "X12_AN"},
               "900003": {"Tag": "96", "Min": 1, "Max": 10, "T": "X12_N0"}},
  "Segments": {"101": {"Tag": "ST", "S": [50, 51]}, "102": {"Tag": "T", "S": []},
               "103": {"Tag": "SE", "S": [52, 53]}, "104": {"Tag": "Z", "S": []}},
  "Groups": {"105": {"Tag": "L", "S": [46, 47]}, "106": {"Tag": "M", "S": [46, 48]}},
  "Messages": {"850_004010ASCX12": {"Format": "X12", "Version": "004010", "Type": "850", "S": [44, 45, 49]}},
  "Terms": {
    "44": {"Id": 101, "L": 0, "T": 5, "O": 44, "P": 1, "U": "M", "R": "1", "D": "ST", "PId": 0},
    "45": {"Id": 105, "L": 0, "T": 6, "O": 45, "P": 2, "U": "O", "R": ">1", "D": "L", "PId": 0},
    "46": {"Id": 102, "L": 1, "T": 5, "O": 46, "P": 1, "U": "M", "R": "1", "D": "T", "PId": 45},
    "47": {"Id": 106, "L": 1, "T": 6, "O": 47, "P": 2, "U": "O", "R": "1", "D": "M", "PId": 45},
    "48": {"Id": 104, "L": 2, "T": 5, "O": 48, "P": 2, "U": "O", "R": "1", "D": "Z", "PId": 47},
    "49": {"Id": 103, "L": 0, "T": 5, "O": 49, "P": 3, "U": "M", "R": "1", "D": "SE", "PId": 0},
    "50": {"Id": 900001, "L": 1, "T": 2, "O": 50, "P": 1, "U": "M", "R": "1", "D": "Code_1", "PId": 44},
    "51": {"Id": 900002, "L": 1, "T": 2, "O": 51, "P": 2, "U": "M", "R": "1", "D": "Number_2", "PId": 44},
    "52": {"Id": 900003, "L": 1, "T": 2, "O": 52, "P": 1, "U": "M", "R": "1", "D": "Count_1", "PId": 49},
    "53": {"Id": 900002, "L": 1, "T": 2, "O": 53, "P": 2, "U": "M", "R": "1", "D": "Number_2", "PId": 49}
  },
  "OrdinalIndex": 54
})";
    // Replaces the fixture map for the rest of this test. The folder goes into the JSON unescaped,
    // so its path must hold no quote or backslash.
    const std::string map = R"({"maps":{"850:004010":{"type":1,"name":"850.json","location":")" + dir.string() +
                            R"("}}})";
    ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    const std::string input = kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~T~T~Z~SE*5*0001~GE*1*1~" +
                              "IEA*1*000000001~";
    EXPECT_EQ(Run(input).status, X12TOOLS_OK);
    const auto log = dir / "parse.log";
    // Started only after the mode 1 parse, so that the log covers the failing call alone.
    ASSERT_EQ(x.InitLogger(Bytes(log.string()), Length(log.string()), 4), X12TOOLS_OK);
    const ParseResult r = Run(input, X12TOOLS_MODE_VALIDATE);
    EXPECT_EQ(r.status, X12TOOLS_UNEXPECTED_ERROR);
    EXPECT_EQ(r.total, 0);
    // The logger is closed before the file is read and before the folder is removed.
    ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
    EXPECT_NE(ReadWholeFile(log).find("] [4] Validation failed!"), std::string::npos) << ReadWholeFile(log);
    std::filesystem::remove_all(dir);
}

TEST_F(Parse, ModesAndConfigurations) {
    const std::string input = Fixture("850_sample.x12");
    const std::string expected = Fixture("850_sample.parsed.json");
    // The mode is checked before the outputs are touched, so total keeps its -7. A refused
    // configuration, below, does set total to 0.
    for (int mode : {0, 4, -1}) {
        int total = -7, jsonLength = -7;
        EXPECT_EQ(x.Parse(Bytes(input), Length(input), mode, nullptr, 0, nullptr, 0, &total, &jsonLength),
                  X12TOOLS_MODE_INVALID);
        EXPECT_EQ(total, -7);
    }

    const std::string null = "null";
    ParseResult r = Run(input, 1, &null);
    EXPECT_EQ(r.status, X12TOOLS_CONFIG_INVALID);
    EXPECT_EQ(r.total, 0);
    // Sections and members that mode 1 has no use for must not change its result.
    for (std::string config : {std::string("{}"), std::string(R"({"split":{"segment_id":"ST"}})"),
                               std::string(R"({"VALIDATE":{"snip_level":3,"regex":"^[A-Z]*$"},"x":[1]})")}) {
        SCOPED_TRACE(config);
        r = Run(input, 1, &config);
        EXPECT_EQ(r.status, X12TOOLS_OK);
        EXPECT_EQ(r.json, expected);
    }
    // The configuration is read in full even though mode 1 does not validate: a string for
    // snip_level, or a pattern with an unclosed bracket, fails the call.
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
    // The many sets make a parse long enough for the other thread to change the map in the middle
    // of it.
    for (int i = 0; i < 400; ++i) input += set;
    input += "GE*400*1~IEA*1*000000001~";
    const std::string good = FixtureMap();
    const std::string empty = "{}";

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // Goes round three states: an empty map, no map, the fixture map. They match the three
        // results a parse may have below: 201, X12TOOLS_MAP_NOT_SET and X12TOOLS_OK.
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
        // One call with a fixed buffer of 1 MiB takes the place of Run, whose two calls could meet
        // different maps. Output that did not fit would land in the last branch and fail there.
        std::vector<std::uint8_t> out(1 << 20);
        int status = x.Parse(Bytes(input), Length(input), 1, nullptr, 0, out.data(), static_cast<int>(out.size()),
                             &total, &jsonLength);
        if (status == X12TOOLS_OK) {
            std::string json(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(total));
            // The first success sets the reference. A parse that saw part of one map and part of
            // another would differ from it.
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
    // The flag must be set before join, or join would wait forever. The loop above uses EXPECT and
    // not ASSERT, because an early return would destroy a running thread object and end the
    // process.
    stop = true;
    changer.join();
}
