/*
 * Runs X12Reader over short interchanges and sample fixtures and compares the JSON and the
 * recorded errors with what is expected. Read() handles one segment and answers false at the end
 * or at a failure that stops reading. During a split GetJson() shows a finished part between two
 * reads; after Flush() it gives the document. Errors collect in ParseContext() with a code and the
 * position of their segment, so they are checked apart from the JSON. The later tests disturb the
 * input, the template source or the place of a TA1 and check what stays intact.
 */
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
#include "ReaderFixtures.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

// The last element, 004010, and the 850 of ST01 match the "X12_004010_850" model name that the
// split parts end with.
const std::string kGS = "GS*PO*S*R*20261217*0930*1*X*004010~";

TEST(X12ReaderReadLoop, ReadToEndGivesTheWholeDocumentOnce) {
    const std::string input = Fixture("850_sample.x12");
    X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
    // With false the call flushes as well, so the document is complete here without Flush().
    reader.ReadToEnd(false);
    EXPECT_FALSE(reader.ParseContext().Errors().has_value());
    EXPECT_EQ(reader.GetJson(), Fixture("850_sample.parsed.json"));
    reader.Flush();  // a second flush changes nothing
    EXPECT_EQ(reader.GetJson(), Fixture("850_sample.parsed.json"));
    EXPECT_FALSE(reader.Read());
    reader.Dispose();
}

TEST(X12ReaderReadLoop, SplitPartsAreShownOnceRightAfterTheirSegment) {
    // The doubled ~ after the first SE makes an empty segment, which must not produce a part.
    const std::string input = kISA + kGS + "ST*850*0001~BEG*00*SA*P1**20261215~SE*3*0001~~" +
                              "ST*850*0002~BEG*00*SA*P2**20261215~SE*3*0002~GE*2*1~IEA*1*000000001~";
    ReadOptions options;
    options.Splitter = Splitter{std::nullopt, "ST", 0};
    X12Reader reader(input, FixtureClient(), OperationMode::Json, &options);
    std::vector<std::string> parts;
    // Steps that finish no part give an empty view. A part still visible after a further Read()
    // would be collected twice and break the count of 2. Each is copied because a view owns
    // nothing.
    while (reader.Read()) {
        std::string_view json = reader.GetJson();
        if (!json.empty()) parts.emplace_back(json);
    }
    reader.Flush();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].rfind(R"({"ST":{"TransactionSetIdentifierCode_1":"850","TransactionSetControlNumber_2":"0001"})", 0), 0u);
    EXPECT_TRUE(parts[1].ends_with(R"("Model":"X12_004010_850"})"));
    const std::string document(reader.GetJson());
    // The parts are not repeated in the document: their array is left empty, just ahead of the
    // group's GE.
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
        // ISA 1, GS 2, ST 3, BEG 4: the ST that arrives before any SE is segment 5.
        EXPECT_EQ(errors->front().Index, 5);
        EXPECT_FALSE(reader.GetJson().empty());
    }
    {
        // 211 stops the reading at the ST (position 2).
        const std::string input = kISA + "ST*850*0001~BEG*00*SA*P1**20261215~SE*3*0001~IEA*1*000000001~";
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        // The first read takes the ISA. The second meets an ST with no GS around it, and its false
        // is the stop.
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
        // Reached only if GetJson() did not throw. Reading in Default mode itself succeeds; it is
        // asking for the JSON that fails.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Enable JSON mode.");
    }
}

}  // namespace

#include <random>

#include <rapidjson/document.h>

namespace {

std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

bool WellFormed(std::string_view json) {
    rapidjson::Document document;
    // The length is passed because a view need not end in a null. Only syntax is judged; rapidjson
    // accepts an object that repeats a name.
    document.Parse(json.data(), json.size());
    return !document.HasParseError();
}

// The segments of the fixtures, one per line.
std::vector<std::string> Segments(const std::string& text) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('~', start);
        if (end == std::string::npos) break;
        std::string segment = text.substr(start, end - start + 1);
        while (!segment.empty() && (segment.front() == '\n' || segment.front() == '\r')) segment.erase(0, 1);
        segments.push_back(segment);
        start = end + 1;
    }
    return segments;
}

// The fixtures with segments dropped, repeated, swapped, TA1 segments
// inserted and envelope segments out of order: whatever the reader records,
// the JSON it hands out - document and split parts - is well-formed.
TEST(X12ReaderReadLoop, DisorderedInputStillGivesWellFormedJson) {
    const std::vector<std::vector<std::string>> bases = {
        Segments(Fixture("850_sample.x12")), Segments(Fixture("856_sample.x12")), Segments(Fixture("mixed_sample.x12"))};
    const std::string ta1 = "TA1*000000001*261217*0930*A*000~";
    auto client = FixtureClient();
    // A fixed seed, and the engine's own numbers instead of a distribution, give the same 600
    // inputs on every run.
    std::mt19937 random(12345);
    const std::vector<std::optional<Splitter>> rules = {
        std::nullopt, Splitter{std::nullopt, "ST", 0}, Splitter{std::nullopt, "HL", 1},
        Splitter{std::nullopt, "N1", 1}, Splitter{std::nullopt, "HL", 2}, Splitter{std::nullopt, "PO1", 1}};
    int clean = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<std::string> segments = bases[static_cast<std::size_t>(round) % bases.size()];
        std::vector<std::string> mixed;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // One roll decides what happens to a segment: 0 to 5 drops it, 6 to 8 swaps it with
            // the next, 9 to 14 repeats it, 15 adds a TA1, 16 adds a random segment, and 17 to 99
            // leave it as it is.
            const unsigned roll = random() % 100;
            // The first segment is exempt, since the ISA defines the separators the rest is read
            // with.
            if (i > 0 && roll < 6) continue;  // dropped
            // The swap moves the current segment to i + 1, where it gets a roll of its own and may
            // still be dropped or moved on.
            if (i > 0 && roll >= 6 && roll < 9 && i + 1 < segments.size()) std::swap(segments[i], segments[i + 1]);
            mixed.push_back(segments[i]);
            if (roll >= 9 && roll < 15) mixed.push_back(segments[i]);  // repeated right away
            if (roll == 15) mixed.push_back(ta1);
            if (roll == 16) mixed.push_back(segments[random() % segments.size()]);  // anything anywhere
        }
        std::string input;
        for (const std::string& segment : mixed) input += segment;
        ReadOptions options;
        // Dividing by 3 changes the rule only after all three fixtures had their turn, so 18
        // rounds cover all 18 pairs; round % 6 would move in step with round % 3 and reach just 6.
        // Round 7 takes the 856 fixture with rules[2], the first HL rule.
        options.Splitter = rules[static_cast<std::size_t>(round / 3) % rules.size()];
        X12Reader reader(input, client, OperationMode::Json, &options);
        std::vector<std::string> parts;
        while (reader.Read()) {
            std::string_view json = reader.GetJson();
            if (!json.empty()) parts.emplace_back(json);
        }
        reader.Flush();
        const auto& errors = reader.ParseContext().Errors();
        if (!errors || errors->empty()) ++clean;
        EXPECT_EQ(reader.ParseContext().Data(), nullptr);  // mode 1 keeps no placement map
        const std::string document(reader.GetJson());
        ASSERT_TRUE(WellFormed(document)) << input << "\n" << document;
        // This pattern occurs where a name is followed by a string, so it counts values and skips
        // members that hold an object or array.
        std::size_t values = Count(document, "\":\"");
        for (const std::string& part : parts) {
            ASSERT_TRUE(WellFormed(part)) << input << "\n" << part;
            ASSERT_EQ(part.front(), '{');
            values += Count(part, "\":\"");
        }
        // Every element value reaches a part or the document: as many as
        // the same input gives unsplit.
        if (options.Splitter) {
            // The same damaged input read without a splitter gives the number to reach; a value
            // lost or doubled by splitting shows as a difference.
            X12Reader whole(input, client, OperationMode::Json, nullptr);
            whole.ReadToEnd(false);
            EXPECT_EQ(values, Count(whole.GetJson(), "\":\"")) << input;
        }
    }
    // Guards the test itself: if nearly every round recorded errors, undisturbed reading would
    // hardly be covered.
    EXPECT_GT(clean, 30);
}

}  // namespace

#include <functional>
#include <future>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "formats/Failures.h"
#include "x12/ErrorsList.h"

namespace {


// What the read loop records for each kind of failure, where, with which
// message, and whether reading stops there.
TEST(X12ReaderReadLoop, EachFailureIsRecordedOnceAtItsSegment) {
    const std::string fixture = Fixture("850_004010.json");
    auto plain = std::make_shared<AnsweringClient>([&] { return FormatBytes(fixture.begin(), fixture.end()); });
    const std::string beg = "BEG*00*SA*P1**20261215~";
    const std::string tail = "SE*3*0001~GE*1*1~IEA*1*000000001~";
    struct Case {
        const char* what;
        std::shared_ptr<const IModelClient> client;
        std::string input;
        std::vector<std::pair<int, int>> errors;  // code, 1-based position
        // "?" asks only for a text other than the catalogue's.
        std::string message;                      // of the first error; empty: the catalogue's text
        // The read that stops answers false, so a stop at position 4 leaves 3. The 102 case
        // reaches 9: the empty segment takes a read but no position, which puts ZZZ at 4.
        int reads;                                // Read() calls that answered true
    };
    const std::vector<Case> cases = {
        {"tag too long, stops", plain, kISA + kGS + "ST*850*0001~BEGIN~" + tail, {{431, 4}}, "", 3},
        {"an empty segment does not count; 102 goes on", plain,
         kISA + kGS + "ST*850*0001~~ZZZ*1~" + beg + tail, {{102, 4}}, "", 9},
        {"no document: 201 with the source's text", std::make_shared<AnsweringClient>([] { return FormatBytes(); }),
         kISA + kGS + "ST*850*0001~" + beg + tail, {{201, 3}}, "?", 2},
        {"web service failure: 502", std::make_shared<AnsweringClient>([]() -> FormatBytes {
             // The exception's type picks the code, 502 for this one and 501 for the plain
             // runtime_error below; its text is recorded unchanged.
             throw FormatServiceError("Service said 403 (Forbidden).");
         }),
         kISA + kGS + "ST*850*0001~" + beg + tail, {{502, 3}}, "Service said 403 (Forbidden).", 2},
        {"any other source failure: 501", std::make_shared<AnsweringClient>([]() -> FormatBytes {
             throw std::runtime_error("disk on fire");
         }),
         kISA + kGS + "ST*850*0001~" + beg + tail, {{501, 3}}, "disk on fire", 2},
        {"writer failure: 501 at the segment being written",
         std::make_shared<AnsweringClient>([] { return UnnamedBeg03(); }),
         kISA + kGS + "ST*850*0001~" + beg + tail, {{501, 4}},
         "Value cannot be null. (Parameter 'propertyName')", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X12Reader reader(c.input, c.client, OperationMode::Json, nullptr);
        int reads = 0;
        while (reader.Read()) ++reads;
        EXPECT_EQ(reads, c.reads);
        const auto& errors = reader.ParseContext().Errors();
        ASSERT_TRUE(errors.has_value());
        std::vector<std::pair<int, int>> recorded;
        for (const ErrorSet& e : *errors) recorded.emplace_back(e.Code, e.Index);
        EXPECT_EQ(recorded, c.errors);
        if (c.message.empty())
            EXPECT_EQ(errors->front().Message, ErrorsList::Message(c.errors.front().first));
        else if (c.message != "?")
            EXPECT_EQ(errors->front().Message, c.message);
        else
            EXPECT_NE(errors->front().Message, ErrorsList::Message(201));
        reader.Dispose();
    }
}

}  // namespace

#include "JsonChecks.h"

namespace {

using X12ToolsTesting::JsonProblem;

// A TA1 anywhere in an interchange reaches the document as one object where
// it arrived and changes nothing else: taking that object out again gives
// the document of the same input without the TA1. So no group is split and
// no name repeats.
TEST(X12ReaderReadLoop, TA1AnywhereLeavesTheRestOfTheDocumentAsItWas) {
    const std::string ta1 = "TA1*000000001*261217*0930*A*000~";
    // Must match the writer's output byte for byte, because it is searched for and its length
    // decides how much is cut out.
    const std::string ta1Json = R"({"TA1":{"InterchangeControlNumber_1":"000000001","InterchangeDate_2":"261217",)"
                                R"("InterchangeTime_3":"0930","InterchangeAcknowledgmentCode_4":"A","InterchangeNoteCode_5":"000"}})";
    const std::string set = "ST*850*0001~BEG*00*SA*P1**20261215~SE*3*0001~";
    struct Case {
        const char* what;
        std::string before, after;  // the input around the TA1
    };
    const Case cases[] = {
        {"after the group, before IEA", kISA + kGS + set + "GE*1*1~", "IEA*1*000000001~"},
        {"right after GS", kISA + kGS, set + "GE*1*1~IEA*1*000000001~"},
        {"after SE, before GE", kISA + kGS + set, "GE*1*1~IEA*1*000000001~"},
        {"between two groups", kISA + kGS + set + "GE*1*1~", kGS + set + "GE*1*1~IEA*1*000000001~"},
    };
    // Returns a copy because the view from GetJson() must not be used after the reader is gone.
    auto read = [](const std::string& input) {
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        reader.ReadToEnd(false);
        EXPECT_FALSE(reader.ParseContext().Errors().has_value());
        return std::string(reader.GetJson());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string document = read(c.before + ta1 + c.after);
        EXPECT_EQ(JsonProblem(document), std::nullopt);
        ASSERT_EQ(Count(document, "\"TA1\""), 1u) << document;
        // Removing the object must leave valid JSON: [A,TA1,B] becomes [A,B] by taking the comma
        // before it, [TA1,B] becomes [B] by taking the one after, and [TA1] becomes [] with no
        // comma to take.
        const std::size_t at = document.find(ta1Json);
        ASSERT_NE(at, std::string::npos) << document;
        // With its comma: before it unless it opens its array.
        if (document[at - 1] == ',') document.erase(at - 1, ta1Json.size() + 1);
        else document.erase(at, ta1Json.size() + (document[at + ta1Json.size()] == ',' ? 1 : 0));
        EXPECT_EQ(document, read(c.before + c.after));
    }
    // Right after ISA it is the interchange's own member, before "Groups".
    const std::string document = read(kISA + ta1 + ta1 + kGS + set + "GE*1*1~IEA*1*000000001~");
    EXPECT_EQ(JsonProblem(document), std::nullopt);
    // The first of the two TA1s becomes the member. A second member would repeat the name, so the
    // other one opens the "Groups" array, ahead of the group's own object.
    EXPECT_NE(document.find(R"(,"TA1":{"InterchangeControlNumber_1")"), std::string::npos) << document;
    EXPECT_NE(document.find(R"("Groups":[)" + ta1Json + R"(,{"GS":)"), std::string::npos) << document;
}

}  // namespace
