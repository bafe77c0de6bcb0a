/*
 * Checks how segments are placed on the ordinals of a transaction set template and how templates
 * are merged into one format set. Segment text goes through Parser::Feed, which opens a set at ST,
 * asks ParseSet for an ordinal and closes the set at a placed SE; the tests then compare ordinals,
 * recorded positions and errors. Templates come from in-memory clients, from fixture files, or
 * from InlineFormatSet through MergeFormat. A ParseSet carries its format set, open state,
 * placements and errors from one segment to the next, so the order of feeding matters. Positions
 * count from 0, recorded errors from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "InlineFormatSet.h"
#include "formats/Failures.h"
#include "formats/FSet.h"
#include "formats/IModelClient.h"
#include "x12/MessageContext.h"
#include "x12/ParseSet.h"

using namespace Rov::Uridodu;
using Testing::InlineFormatSet;
using Testing::Stars;

namespace {

// A purchase order: ST, BEG, REF (repeatable), loop N1 (N1, N3, N4), SE.
const char* const PurchaseOrder = R"({
 "Segments": {"1001": {"Tag": "ST"}, "1002": {"Tag": "BEG"}, "1003": {"Tag": "N1"}, "1004": {"Tag": "N3"},
              "1005": {"Tag": "N4"}, "1006": {"Tag": "SE"}, "1007": {"Tag": "REF"}},
 "Groups": {"3001": {"Tag": "N1", "S": [47, 48, 49]}},
 "Messages": {"850": {"Model": "po", "S": [44, 45, 51, 46, 50]}},
 "Terms": {
  "44": {"Id": 1001, "T": 5, "O": 44, "U": "M", "R": "1"},
  "45": {"Id": 1002, "T": 5, "O": 45, "U": "M", "R": "1"},
  "51": {"Id": 1007, "T": 5, "O": 51, "U": "O", "R": ">1"},
  "46": {"Id": 3001, "T": 6, "O": 46, "U": "O", "R": "200"},
  "47": {"Id": 1003, "T": 5, "O": 47, "U": "M", "R": "1", "PId": 46},
  "48": {"Id": 1004, "T": 5, "O": 48, "U": "O", "R": "2", "PId": 46},
  "49": {"Id": 1005, "T": 5, "O": 49, "U": "O", "R": "1", "PId": 46},
  "50": {"Id": 1006, "T": 5, "O": 50, "U": "M", "R": "1"}
 },
 "OrdinalIndex": 52
})";

// A claim: HL loops told apart by HL03, NM1 loops by NM101.
//   ST, loop 2000A (HL 20, loop 2010AA (NM1 85)),
//       loop 2000B (HL 22, loop 2010BA (NM1 IL/QC), loop 2010BB (NM1 PR)), SE
const char* const Claim = R"({
 "Codes": {"2001": {"C": ",85,"}, "2002": {"C": ",IL,QC,"}, "2003": {"C": ",20,"}, "2004": {"C": ",22,"},
           "2005": {"C": ",PR,"}},
 "Segments": {"1101": {"Tag": "ST"}, "1102": {"Tag": "HL", "FC": 2003}, "1103": {"Tag": "HL", "FC": 2004},
              "1104": {"Tag": "NM1", "FC": 2001}, "1105": {"Tag": "NM1", "FC": 2002},
              "1107": {"Tag": "NM1", "FC": 2005}, "1106": {"Tag": "SE"}},
 "Groups": {"3101": {"Tag": "2000A", "S": [46, 47]}, "3102": {"Tag": "2010AA", "S": [48]},
            "3103": {"Tag": "2000B", "S": [51, 52, 54]}, "3104": {"Tag": "2010BA", "S": [53]},
            "3105": {"Tag": "2010BB", "S": [55]}},
 "Messages": {"837": {"S": [44, 45, 50, 60]}},
 "Terms": {
  "44": {"Id": 1101, "T": 5, "O": 44},
  "45": {"Id": 3101, "T": 6, "O": 45, "R": ">1"},
  "46": {"Id": 1102, "T": 5, "O": 46, "PId": 45},
  "47": {"Id": 3102, "T": 6, "O": 47, "PId": 45},
  "48": {"Id": 1104, "T": 5, "O": 48, "PId": 47},
  "50": {"Id": 3103, "T": 6, "O": 50, "R": ">1"},
  "51": {"Id": 1103, "T": 5, "O": 51, "PId": 50},
  "52": {"Id": 3104, "T": 6, "O": 52, "PId": 50},
  "53": {"Id": 1105, "T": 5, "O": 53, "PId": 52},
  "54": {"Id": 3105, "T": 6, "O": 54, "PId": 50},
  "55": {"Id": 1107, "T": 5, "O": 55, "PId": 54},
  "60": {"Id": 1106, "T": 5, "O": 60}
 },
 "OrdinalIndex": 61
})";

// Hands out one document for every request and counts the requests.
class CountingClient : public IModelClient {
public:
    explicit CountingClient(std::string document) : document_(std::move(document)) {}

    // The future is already fulfilled when it is returned, so waiting on it cannot block and the
    // tests need no threads.
    std::future<FormatBytes> GetFormat(std::string_view format, std::string_view agency, std::string_view version,
                                       std::string_view message, std::string_view model) const override {
        ++calls;
        // The five arguments are joined with bars so that one string comparison checks them
        // together. An empty argument still keeps its bar, which is why a request without a model
        // ends in "850|".
        lastRequest = std::string(format) + "|" + std::string(agency) + "|" + std::string(version) + "|" +
                      std::string(message) + "|" + std::string(model);
        std::promise<FormatBytes> bytes;
        bytes.set_value(FormatBytes(document_.begin(), document_.end()));
        return bytes.get_future();
    }

    // Mutable because GetFormat is const in the interface, yet the tests read the count to tell a
    // fetch from the reuse of a merged template.
    mutable std::atomic<int> calls{0};
    mutable std::string lastRequest;

private:
    std::string document_;
};

// The failure travels inside the future: GetFormat itself returns normally and the exception is
// raised when the result is taken. This is the path a failed request takes, as opposed to an empty
// or unusable document.
class FailingClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view,
                                       std::string_view) const override {
        std::promise<FormatBytes> bytes;
        bytes.set_exception(std::make_exception_ptr(FormatServiceError("No connection to Pellavine API")));
        return bytes.get_future();
    }
};

// Serves the project's fixture documents, <message>_<version>.json.
class FixtureClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view version,
                                       std::string_view message, std::string_view) const override {
        ++calls;
        // A fixture that cannot be opened yields an empty byte list rather than an exception here,
        // so a wrong path shows up later as a template that is not found.
        std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/" + std::string(message) + "_" + std::string(version) +
                               ".json",
                           std::ios::binary);
        std::promise<FormatBytes> bytes;
        bytes.set_value(FormatBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        return bytes.get_future();
    }
    mutable std::atomic<int> calls{0};
};

// The segments of a fixture interchange ('~' terminators, line breaks between).
std::vector<std::string> Segments(const char* name) {
    std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> segments;
    std::string segment;
    while (std::getline(text, segment, '~')) {
        // Only line breaks at the front are cut, since they belong to the previous segment's line.
        // The piece after the last '~' is often just a line break; it has no other character and
        // is skipped instead of becoming an empty segment.
        const auto first = segment.find_first_not_of("\r\n");
        if (first == std::string::npos) continue;
        segments.push_back(segment.substr(first));
    }
    return segments;
}

// The defaults match the template id "850_004010ASCX12" that some tests merge by hand. Changing
// the version or agency here would make those tests ask the client for a document instead.
MessageContext Context(std::string name, std::string version = "004010", std::optional<std::string> model = {}) {
    MessageContext context;
    context.Version = std::move(version);
    context.Agency = "ASC";
    context.Name = std::move(name);
    context.Model = std::move(model);
    return context;
}

// A parse state over the built-in envelope set, fetching from the client.
struct Parser {
    // Both the envelope set and the client must be in place before the first ST: the envelope
    // gives ISA and GS their ordinals, and StartParsing throws ArgumentNullError when it needs a
    // client and has none.
    explicit Parser(std::shared_ptr<const IModelClient> client) {
        payload.SetFormat(FSet::CreateInstance("X12"));
        payload.SetModelClient(std::move(client));
    }

    // Feeds one segment the way the read loop does and returns where it went
    // (-1: not placed).
    int32_t Feed(const std::string& segment) {
        // Without a '*' the search gives npos and the whole text becomes the tag, so a bare "ISA"
        // or "BEG" can be fed.
        const std::string tag = segment.substr(0, segment.find('*'));
        // The counter advances even when the segment is not placed. Positions therefore stay equal
        // to the place in the input, and an unplaced segment leaves a gap in the map.
        const int32_t index = counter++;
        if (tag == "ST") {
            // The open state has to be read before StartParsing, which opens a set itself. The 430
            // is thus recorded by this helper, not by StartParsing.
            if (payload.IsParsing()) payload.AddError(index, 430);
            // Takes the three characters after "ST*": "ST*850*0001" gives "850". A segment fed
            // with this tag needs the separator and a three-character code.
            payload.StartParsing(Context(segment.substr(3, 3)));
        }
        auto ordinal = payload.Parse(index, segment, tag, &separators);
        if (!ordinal) return -1;
        // SE is itself part of the template, so the set must still be open while it is parsed and
        // can be closed only afterwards. An SE that finds no place returns above and leaves the
        // set open.
        if (tag == "SE") payload.StopParsing();
        return *ordinal;
    }

    std::vector<int32_t> FeedAll(const std::vector<std::string>& segments) {
        std::vector<int32_t> placed;
        for (const auto& s : segments) placed.push_back(Feed(s));
        return placed;
    }

    ParseSet payload;
    // Kept as a member because Parse receives its address; it lives as long as the payload beside
    // it.
    Separators separators = Stars();
    int32_t counter = 0;
};

// Copies the map into position and ordinal pairs in the order they were added, so that a whole run
// can be compared at once. Data() is null until something has been placed, which gives an empty
// list.
std::vector<std::pair<int32_t, int32_t>> DataOf(const ParseSet& payload) {
    std::vector<std::pair<int32_t, int32_t>> entries;
    if (const PlacedSegments* data = payload.Data())
        for (std::size_t i = 0; i < data->size(); ++i) entries.emplace_back(data->Position(i), data->Ordinal(i));
    return entries;
}

// Flattens the errors to one-based index, code and tag. An error without a tag shows as an empty
// string, and a payload without errors gives an empty list.
std::vector<std::tuple<int, int, std::string>> ErrorsOf(const ParseSet& payload) {
    std::vector<std::tuple<int, int, std::string>> errors;
    if (payload.Errors())
        for (const auto& e : *payload.Errors()) errors.emplace_back(e.Index, e.Code, e.Tag.value_or(""));
    return errors;
}

}  // namespace

TEST(ParseSet, WalksThePathOfATransactionSet) {
    auto client = std::make_shared<CountingClient>(PurchaseOrder);
    Parser p(client);
    auto placed = p.FeedAll({"ISA*00", "GS*PO", "ST*850*0001", "BEG*00*SA", "REF*DP*1", "REF*DP*2", "N1*ST*A",
                             "N4*X", "N1*BT*B", "N3*Y", "N3*Z", "SE*10*0001", "GE*1*1", "IEA*1*1"});
    // 1, 26, 36 and 40 are envelope ordinals, the rest come from the template. A loop is entered
    // through its first segment, so N1 lands on 47 and not on the loop's own 46. The first N4
    // skips the optional N3; the second N1 repeats the loop, which makes N3 available again.
    std::vector<int32_t> want = {1, 26, 44, 45, 51, 51, 47, 49, 47, 48, 48, 50, 36, 40};
    EXPECT_EQ(placed, want);
    EXPECT_FALSE(p.payload.Errors().has_value());
    EXPECT_FALSE(p.payload.IsParsing());
    ASSERT_EQ(DataOf(p.payload).size(), 14u);
    EXPECT_EQ(DataOf(p.payload)[7], std::make_pair(7, 49));
    EXPECT_EQ(client->calls, 1);
    // The text ends in a bar because the context has no model.
    EXPECT_EQ(client->lastRequest, "X12|ASC|004010|850|");
}

TEST(ParseSet, PlacesEverySegmentOfTheFixtures) {
    auto client = std::make_shared<FixtureClient>();
    Parser p(client);
    auto placed = p.FeedAll(Segments("850_sample.x12"));
    std::vector<int32_t> first(placed.begin(), placed.begin() + 20);
    // ISA GS ST BEG REF REF DTM N1 N3 N4 N1 N4 PO1 PID PO1 PID CTT SE ST BEG
    std::vector<int32_t> want = {1, 26, 44, 47, 53, 53, 62, 67, 72, 75, 67, 75, 81, 92, 81, 92, 98, 101, 44, 47};
    EXPECT_EQ(first, want);
    EXPECT_EQ(placed.back(), 40);
    EXPECT_FALSE(p.payload.Errors().has_value());
    EXPECT_EQ(p.payload.Data()->size(), placed.size());
    // The sample holds a second 850, whose ST lands on 44 again: the merged template is reused,
    // neither fetched nor shifted a second time.
    EXPECT_EQ(client->calls, 1);
    EXPECT_EQ(p.payload.GetParentLoopId(92), "PID");

    // 850 then 856: the second template is shifted past the first (104).
    auto mixed = std::make_shared<FixtureClient>();
    Parser q(mixed);
    auto segments = Segments("mixed_sample.x12");
    auto where = q.FeedAll(segments);
    EXPECT_FALSE(q.payload.Errors().has_value());
    EXPECT_EQ(std::count(where.begin(), where.end(), -1), 0);
    EXPECT_EQ(mixed->calls, 2);
    // The index grows by each template's own: 104 from the 850 plus 133 from the 856 gives 237,
    // the shift a third template would get.
    EXPECT_EQ(q.payload.Format()->OrdinalIndex, 104 + 133);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // In the 856 document ST is 44; shifted by 104 it is expected at 148.
        if (segments[i].rfind("ST*856", 0) == 0) {
            EXPECT_EQ(where[i], 44 + 104);
        }
        // The level is the character before the last '*', so in "HL*1**S*1" it is 'S'. This relies
        // on one-letter levels and on HL04 being the last element. With the shift the three levels
        // land on 157, 198 and 218.
        if (segments[i].rfind("HL*", 0) == 0) {
            // shipment, order and item levels by HL03
            const char level = segments[i][segments[i].rfind('*') - 1];
            EXPECT_EQ(where[i], (level == 'S' ? 53 : level == 'O' ? 94 : 114) + 104) << segments[i];
        }
    }
}

TEST(ParseSet, DropsPassedCandidatesAndReportsUnplacedSegments) {
    Parser p(std::make_shared<CountingClient>(PurchaseOrder));
    // BEG once N1 has matched (BEG was dropped), N3 after N4 (N3 dropped),
    // and a segment the template does not know.
    auto placed = p.FeedAll({"ISA", "GS", "ST*850*1", "N1*ST", "BEG*00", "N4*X", "N3*Y", "ZZZ*1", "SE*2*1"});
    // N1 directly after ST passes over BEG, although BEG is mandatory, and that alone records no
    // error; the error comes when BEG arrives too late. An unplaced segment does not move the
    // walk, so N4 and SE still find their places.
    std::vector<int32_t> want = {1, 26, 44, 47, -1, 49, -1, -1, 50};
    EXPECT_EQ(placed, want);
    // BEG is at position 4, N3 at 6 and ZZZ at 7, reported one higher as 5, 7 and 8.
    std::vector<std::tuple<int, int, std::string>> errors = {{5, 102, "BEG"}, {7, 102, "N3"}, {8, 102, "ZZZ"}};
    EXPECT_EQ(ErrorsOf(p.payload), errors);
    EXPECT_EQ(p.payload.Errors()->front().Message, "Segment not expected at this position");
    EXPECT_FALSE(p.payload.Errors()->front().LoopId.has_value());
    EXPECT_EQ(DataOf(p.payload).size(), 6u);  // unplaced segments have no entry
}

TEST(ParseSet, PlacesEnvelopeSegmentsOutsideTransactionSets) {
    Parser p(std::make_shared<CountingClient>(PurchaseOrder));
    // No ST is fed, so there is no template to walk. TA1 is found among the envelope segments, BEG
    // is not, and the lower-case tag shows that tags are compared with their case.
    auto placed = p.FeedAll({"ISA", "TA1*1", "GS", "BEG*00", "GE", "IEA", "isa"});
    std::vector<int32_t> want = {1, 19, 26, -1, 36, 40, -1};
    EXPECT_EQ(placed, want);
    std::vector<std::tuple<int, int, std::string>> errors = {{4, 102, "BEG"}, {7, 102, "isa"}};
    EXPECT_EQ(ErrorsOf(p.payload), errors);
}

TEST(ParseSet, EnvelopeSegmentInsideATransactionSetClosesIt) {
    Parser p(std::make_shared<CountingClient>(PurchaseOrder));
    auto placed = p.FeedAll({"ISA", "GS", "ST*850*1", "BEG*00", "GE*1*1", "BEG*00", "IEA*1"});
    // GE is still placed at 36 although it ends the set early. The second BEG then fails because
    // the set is closed, not because its candidate was passed.
    std::vector<int32_t> want = {1, 26, 44, 45, 36, -1, 40};
    EXPECT_EQ(placed, want);
    // 202 at the segment before GE (1-based 4), then BEG outside any set.
    std::vector<std::tuple<int, int, std::string>> errors = {{4, 202, ""}, {6, 102, "BEG"}};
    EXPECT_EQ(ErrorsOf(p.payload), errors);
    EXPECT_EQ(p.payload.Errors()->front().Message, "Transaction set trailer missing");
}

TEST(ParseSet, TellsLoopsApartByQualifiers) {
    Parser p(std::make_shared<CountingClient>(Claim));
    auto placed = p.FeedAll({"ISA", "GS", "ST*837*1", "HL*1**20*1", "NM1*85*2", "HL*2*1*22*0", "NM1*PR*2",
                             "HL*3*1*22*0", "NM1*QC:X*1", "NM1*85*2", "HL*4**20*1", "SE*9*1"});
    // NM1 PR skips loop 2010BA for 2010BB; the second HL 22 repeats 2000B;
    // NM1 QC (first component) opens 2010BA; NM1 85 and HL 20 no longer fit.
    std::vector<int32_t> want = {1, 26, 44, 46, 48, 51, 55, 51, 53, -1, -1, 60};
    EXPECT_EQ(placed, want);
    // The late NM1 and HL are at positions 9 and 10. Their tags exist in the template, but the
    // qualifiers rule out the definitions that can still be reached.
    std::vector<std::tuple<int, int, std::string>> errors = {{10, 102, "NM1"}, {11, 102, "HL"}};
    EXPECT_EQ(ErrorsOf(p.payload), errors);
    EXPECT_EQ(p.payload.GetParentLoopId(55), "2010BB");
    EXPECT_EQ(p.payload.GetParentLoopId(51), "2000B");
    // ST hangs directly under the message and has no parent loop, so the result is absent rather
    // than an empty tag.
    EXPECT_FALSE(p.payload.GetParentLoopId(44).has_value());
}

TEST(ParseSet, HL01IsNotAQualifier) {
    Parser p(std::make_shared<CountingClient>(Claim));
    // HL01 holds 20, the code of loop 2000A, and HL03 holds 22. Reading the first element, as is
    // done for NM1, would place this segment on 46 instead of 51.
    auto placed = p.FeedAll({"ISA", "GS", "ST*837*1", "HL*20**22*0", "HL"});
    // HL 22 is the second loop; a bare HL matches whatever its definition.
    std::vector<int32_t> want = {1, 26, 44, 51, 51};
    EXPECT_EQ(placed, want);
}

TEST(ParseSet, FetchesEachTemplateOnce) {
    auto client = std::make_shared<CountingClient>(PurchaseOrder);
    Parser p(client);
    p.FeedAll({"ISA", "GS", "ST*850*1", "BEG", "SE*2*1", "ST*850*2", "BEG", "SE*2*2"});
    EXPECT_EQ(client->calls, 1);
    EXPECT_FALSE(p.payload.Errors().has_value());
    // A new template id fetches (and merges) again.
    p.payload.StartParsing(Context("850", "005010"));
    // The version is part of the template id, so the same message under 005010 counts as a new
    // template even though the client hands out an identical document.
    EXPECT_EQ(client->calls, 2);
    EXPECT_TRUE(p.payload.Format()->Messages->Contains("850_005010ASCX12"));
    // Two documents with an index of 52 each: 52 + 52.
    EXPECT_EQ(p.payload.Format()->OrdinalIndex, 104);
}

TEST(ParseSet, OpenTransactionSetAtSTKeepsParsing) {
    Parser p(std::make_shared<CountingClient>(PurchaseOrder));
    // The second ST arrives without an SE. StartParsing begins the walk anew, which is why BEG,
    // already passed in the first set, is placed on 45 again.
    auto placed = p.FeedAll({"ISA", "GS", "ST*850*1", "BEG", "ST*850*2", "BEG", "SE*2*2"});
    std::vector<int32_t> want = {1, 26, 44, 45, 44, 45, 50};
    EXPECT_EQ(placed, want);
    std::vector<std::tuple<int, int, std::string>> errors = {{5, 430, ""}};
    EXPECT_EQ(ErrorsOf(p.payload), errors);
}

TEST(ParseSet, RefusesMissingTemplates) {
    // Covers no bytes, a JSON null, and documents lacking either the terms or the messages. An
    // empty model is treated like an absent one, so the message names format, agency and version;
    // a real model replaces these three in the text.
    struct Case {
        std::string document;
        std::optional<std::string> model;
        const char* message;
    } cases[] = {
        {"", std::nullopt, "Format not found in Pellavine for format=X12 agency=ASC version=004010 message=850."},
        {"", "", "Format not found in Pellavine for format=X12 agency=ASC version=004010 message=850."},
        {"null", "m1", "Format not found in Pellavine for model=m1 message=850."},
        {R"({"Messages": {}})", std::nullopt,
         "Format not found in Pellavine for format=X12 agency=ASC version=004010 message=850."},
        {R"({"Terms": {}})", "m1", "Format not found in Pellavine for model=m1 message=850."},
    };
    for (const auto& c : cases) {
        Parser p(std::make_shared<CountingClient>(c.document));
        try {
            p.payload.StartParsing(Context("850", "004010", c.model));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.document;
        } catch (const FormatNotFoundError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refused template must not leave a set open, or the following segments would be walked
        // against nothing.
        EXPECT_FALSE(p.payload.IsParsing());
    }

    // The source's own failure passes through unchanged.
    Parser failing(std::make_shared<FailingClient>());
    EXPECT_THROW(failing.payload.StartParsing(Context("850")), FormatServiceError);

    ParseSet bare;
    bare.SetFormat(FSet::CreateInstance("X12"));
    try {
        bare.StartParsing(Context("850"));
        FAIL() << "no client accepted";
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.Argument, "_modelClient");
    }
}

TEST(ParseSet, CandidateMissingFromTheFormatSetFailsWhenTried) {
    auto set = InlineFormatSet();
    set.Segment(1001, "ST").Segment(1006, "SE");
    set.Term(44, KindSegment, 1001).Term(50, KindSegment, 1006);
    // 999 is listed between ST and SE but has no term. ST matches at 44 before 999 is reached; the
    // search for SE has to pass it and throws instead of skipping it.
    set.Message("x", {44, 999, 50}).OrdinalIndex(51);
    Parser p(std::make_shared<CountingClient>(""));
    // The id equals the one StartParsing derives from Context("850"), so the merged template is
    // used. The client's empty document would be refused if it were fetched.
    p.payload.MergeFormat(set.Take(), "850_004010ASCX12");
    EXPECT_EQ(p.Feed("ST*850*1"), 44);
    try {
        p.Feed("SE*1*1");
        FAIL() << "missing term passed over";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No term defined for id = 999");
    }
}

TEST(ParseSet, AnyOrderGroupTakesItsMembersInAnyOrder) {
    auto set = InlineFormatSet();
    set.Segment(1001, "ST").Segment(1002, "DTM").Segment(1003, "LIN").Segment(1004, "PID").Segment(1006, "SE");
    set.Group(3001, "ALL", {46, 47}).Group(3002, "LIN", {48, 49});
    // The group at 45 has two members, the DTM segment at 46 and the LIN loop at 47, whose own
    // segments 48 and 49 keep their normal order.
    set.Term(44, KindSegment, 1001)
        .Term(45, KindAllGroup, 3001)
        .Term(46, KindSegment, 1002, 45)
        .Term(47, KindLoop, 3002, 45)
        .Term(48, KindSegment, 1003, 47)
        .Term(49, KindSegment, 1004, 47)
        .Term(50, KindSegment, 1006);
    set.Message("x", {44, 45, 50}).OrdinalIndex(51);
    Parser p(std::make_shared<CountingClient>(""));
    p.payload.MergeFormat(set.Take(), "850_004010ASCX12");
    auto placed = p.FeedAll({"ISA", "GS", "ST*850*1", "LIN*1", "PID*F", "DTM*1", "LIN*2", "DTM*2", "SE*7*1"});
    // DTM is found after LIN and LIN again after DTM, so a member that was passed over stays
    // available. In an ordinary list it would have been dropped.
    std::vector<int32_t> want = {1, 26, 44, 48, 49, 46, 48, 46, 50};
    EXPECT_EQ(placed, want);
    EXPECT_EQ(p.payload.GetParentLoopId(48), "LIN");
    EXPECT_FALSE(p.payload.GetParentLoopId(46).has_value());  // directly under an any-order group
}

// Past the limit data errors are dropped; a failure, which ends the read,
// is kept so that it can be reported.
TEST(ParseSet, KeepsAtMost10001ErrorsBesideAFailure) {
    ParseSet payload;
    // The call with i = 10000 fills the list and is recorded as 10001; the one with i = 10001 is
    // dropped, as are the two 201 errors that follow.
    for (int i = 0; i < 10002; ++i) payload.AddError("ZZ", i, 102);
    payload.AddError(5, 201);
    payload.AddError(5, "not found", 201);
    ASSERT_TRUE(payload.Errors().has_value());
    EXPECT_EQ(payload.Errors()->size(), 10001u);
    EXPECT_EQ(payload.Errors()->back().Index, 10001);
    // Code 501 counts as a failure and is kept in a full list, which makes the size 10002.
    payload.AddError(6, "gone", 501);
    ASSERT_EQ(payload.Errors()->size(), 10002u);
    EXPECT_EQ(payload.Errors()->back().Index, 7);
    EXPECT_EQ(payload.Errors()->back().Code, 501);
    EXPECT_EQ(payload.Errors()->back().Message, "gone");
}

TEST(ParseSet, RecordsErrorsOneBased) {
    ParseSet payload;
    payload.AddError(0, 430);
    payload.AddError(4, "Format not found", 201);
    payload.AddError("N", 9, 102);
    const auto& errors = *payload.Errors();
    EXPECT_EQ(errors[0].Index, 1);
    // Without a text of its own an error takes the message belonging to its code.
    EXPECT_EQ(errors[0].Message, "ST segment is misplaced");
    EXPECT_EQ(errors[1].Index, 5);
    EXPECT_EQ(errors[1].Message, "Format not found");
    EXPECT_EQ(errors[1].Code, 201);
    EXPECT_EQ(errors[2].Index, 10);
    // A one-letter tag is padded to two characters.
    EXPECT_EQ(errors[2].Tag, "N ");
}

TEST(ParseSet, MapRefusesAPositionTwice) {
    ParseSet payload;
    EXPECT_EQ(payload.Data(), nullptr);
    payload.AddToMap(3, 44);
    payload.AddToMap(5, 45);
    payload.AddToMap(4, 47);  // out of order but new
    // Positions placed before, whether the last, the first or the highest.
    for (const int32_t position : {4, 3, 5}) {
        try {
            payload.AddToMap(position, 46);
            ADD_FAILURE() << "duplicate " << position << " accepted";
        } catch (const std::runtime_error& e) {
            // The text names the ordinal being added, 46, and not the position that is already
            // taken.
            EXPECT_STREQ(e.what(), "Segment ordinal 46 is duplicate.");
        }
    }
    // Entries keep the order in which they were added, not the order of positions, and the refused
    // calls left nothing behind.
    std::vector<std::pair<int32_t, int32_t>> want = {{3, 44}, {5, 45}, {4, 47}};
    EXPECT_EQ(DataOf(payload), want);

    // The same for a map handed in whole.
    ParseSet handed;
    // The braces are two parallel lists, not pairs: position 9 has ordinal 44 and position 2 has
    // ordinal 45. Adding 9 is thus a duplicate, while 10 is new.
    handed.SetData(PlacedSegments{{9, 2}, {44, 45}});
    EXPECT_THROW(handed.AddToMap(9, 46), std::runtime_error);
    handed.AddToMap(10, 46);
    EXPECT_EQ(handed.Data()->size(), 3u);
}

// The shift must be computed with wrap-around, since overflow in plain signed addition is
// undefined in C++. Zero is moved like any other value here, unlike a parent id of 0, which
// merging leaves alone.
TEST(ParseSet, OffsetSeqWrapsAround) {
    std::vector<int32_t> values = {0, 44, INT32_MAX, -1};
    ParseSet::OffsetSeq(values, 1);
    std::vector<int32_t> want = {1, 45, INT32_MIN, 0};
    EXPECT_EQ(values, want);
}

// --- merging ---------------------------------------------------------------

namespace {

// A template numbered from 44 with OrdinalIndex 301: ST (44) with element 47
// in composite 48, loop 45 (trigger 46), SE (49); a balancing rule between
// the loop's segment and ST. Ids are offset by idBase so that two documents
// can bring distinct definitions.
std::unique_ptr<FSet> Template(int32_t idBase, std::vector<std::vector<int32_t>> rule = {{46, 1}, {44, 2}}) {
    InlineFormatSet f;
    f.Segment(idBase + 1, "ST", 0, 0, {47, 48}).Segment(idBase + 2, "LX").Segment(idBase + 3, "SE");
    f.Element(idBase + 4, "E").Composite(idBase + 5, "C", {47});
    f.Element(-1093379074, "NOT-I01");  // the envelope's I01 id: the envelope keeps its own
    f.Group(idBase + 6, "LX", {46});
    // Ordinal 300 appears in no message or group, so it shows that terms are moved even when
    // nothing lists them. It is also the highest in use, one below the index of 301.
    f.Term(44, KindSegment, idBase + 1)
        .Term(45, KindLoop, idBase + 6)
        .Term(46, KindSegment, idBase + 2, 45)
        .Term(47, KindElement, idBase + 4, 44)
        .Term(48, KindComposite, idBase + 5, 44)
        .Term(49, KindSegment, idBase + 3)
        .Term(300, KindSegment, idBase + 3, 0);
    // Two messages, because merging into an existing set takes over the first alone, under the id
    // given by the caller.
    f.Message("first", {44, 45, 49}).Message("second", {49});
    f.Rule(1, std::move(rule));
    f.OrdinalIndex(301);
    return f.Take();
}

}  // namespace

TEST(ParseSet, MergeShiftsLaterTemplatesPastTheOrdinalsInUse) {
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    // This reference is read after both merges, so merging has to change the held set in place
    // rather than replace it.
    const FSet& set = *payload.Format();
    EXPECT_FALSE(set.Rules.has_value());

    payload.MergeFormat(Template(1000), "A");
    EXPECT_EQ(set.OrdinalIndex, 301);  // first template: offset 0
    EXPECT_EQ(set.GetTerm(46).PId, 45);
    EXPECT_EQ(set.Messages->size(), 1u);  // only the first entry, under the parser's id
    EXPECT_EQ(*set.GetMessage("A").S, (std::vector<int32_t>{44, 45, 49}));
    EXPECT_EQ(set.GetElement(-1093379074).Tag, "I01");
    ASSERT_TRUE(set.Rules.has_value());
    EXPECT_EQ((*set.Rules)[0]->Keys()[0], Rule::Key(46, 1));

    payload.MergeFormat(Template(2000), "B");
    EXPECT_EQ(set.OrdinalIndex, 602);
    for (int32_t ordinal : {44, 45, 46, 47, 48, 49, 300}) {
        const Term& moved = set.GetTerm(ordinal + 301);
        EXPECT_EQ(moved.O, ordinal + 301);
        EXPECT_EQ(set.GetTerm(ordinal).O, ordinal);  // the first template's terms stay
    }
    EXPECT_EQ(set.GetTerm(347).PId, 346);
    EXPECT_EQ(set.GetTerm(345).PId, 0);  // no parent stays no parent
    // 44, 45 and 49 each move by 301, the index left by the first template.
    EXPECT_EQ(*set.GetMessage("B").S, (std::vector<int32_t>{345, 346, 350}));
    EXPECT_EQ(*set.GetSegment(2001).S, (std::vector<int32_t>{348, 349}));
    EXPECT_EQ(*set.GetComposite(2005).S, (std::vector<int32_t>{348}));
    EXPECT_EQ(*set.GetLoop(2006).S, (std::vector<int32_t>{347}));
    EXPECT_EQ(*set.GetSegment(1001).S, (std::vector<int32_t>{47, 48}));  // first definitions untouched
    ASSERT_EQ(set.Rules->size(), 2u);
    // A rule names its segments by ordinal, so it has to move with the terms: 46 becomes 347. The
    // second number of a key is not an ordinal and stays as it is.
    EXPECT_EQ((*set.Rules)[1]->SubRules[0].Elements[0], 347);
    std::vector<Rule::Key> keys = {{347, 1}, {345, 2}};
    EXPECT_EQ((*set.Rules)[1]->Keys(), keys);
}

TEST(ParseSet, MergeAfterANonPositiveOrdinalIndexMovesNothing) {
    for (const int32_t index : {0, -5, INT32_MIN}) {
        SCOPED_TRACE(index);
        ParseSet payload;
        payload.SetFormat(FSet::CreateInstance("X12"));
        auto first = Template(1000);
        // Overrides the template's 301. The next merge would take this value as its shift; zero or
        // less has to count as no shift.
        first->OrdinalIndex = index;
        payload.MergeFormat(std::move(first), "A");
        // A second document numbered past the first: with nothing to move
        // by, its terms, arrays and rules keep their own ordinals together.
        InlineFormatSet second;
        second.Segment(2001, "ST").Segment(2002, "SE").Group(2003, "LP", {402});
        // These ordinals start at 400, clear of the first template's 44 to 300. Without a shift,
        // overlapping numbers would make the two documents' terms collide.
        second.Term(400, KindSegment, 2001).Term(401, KindLoop, 2003).Term(402, KindSegment, 2001, 401);
        second.Term(403, KindSegment, 2002);
        second.Message("m", {400, 401, 403}).Rule(1, {{402, 1}, {400, 1}}).OrdinalIndex(404);
        payload.MergeFormat(second.Take(), "B");
        const FSet& set = *payload.Format();
        for (const int32_t ordinal : *set.GetMessage("B").S) EXPECT_EQ(set.GetTerm(ordinal).O, ordinal);
        EXPECT_EQ((*set.GetLoop(2003).S)[0], 402);
        EXPECT_EQ(set.GetTerm(402).PId, 401);
        EXPECT_EQ((*set.Rules)[1]->Keys()[0], Rule::Key(402, 1));
    }
}

TEST(ParseSet, MergeWithoutRulesLeavesRulesAbsent) {
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    auto incoming = Template(1000);
    incoming->Rules.reset();
    payload.MergeFormat(std::move(incoming), "A");
    EXPECT_FALSE(payload.Format()->Rules.has_value());
    auto empty = Template(2000);
    empty->Rules.emplace();
    payload.MergeFormat(std::move(empty), "B");
    // An empty rule list counts the same as none, so the set does not gain an empty one.
    EXPECT_FALSE(payload.Format()->Rules.has_value());
}

TEST(ParseSet, MalformedRuleLeavesTheFormatSetAsItWas) {
    ParseSet payload;
    payload.SetFormat(FSet::CreateInstance("X12"));
    payload.MergeFormat(Template(1000), "A");
    const FSet& set = *payload.Format();
    const std::size_t terms = set.Terms->size(), segments = set.Segments->size(), groups = set.Groups->size();

    // The same key twice makes the rule malformed. It has to be detected before anything is
    // written, because the checks below expect the terms, segments, groups, messages and index to
    // be untouched.
    EXPECT_THROW(payload.MergeFormat(Template(2000, {{46, 1}, {46, 1}}), "B"), std::runtime_error);
    EXPECT_EQ(set.Terms->size(), terms);
    EXPECT_EQ(set.Segments->size(), segments);
    EXPECT_EQ(set.Groups->size(), groups);
    EXPECT_FALSE(set.Messages->Contains("B"));
    EXPECT_EQ(set.Rules->size(), 1u);
    EXPECT_EQ(set.OrdinalIndex, 301);

    // The next document lands where it would have without the failed one.
    payload.MergeFormat(Template(3000), "C");
    // The shift is still 301; had the failed merge advanced the index, these ordinals would lie
    // higher.
    EXPECT_EQ(*set.GetMessage("C").S, (std::vector<int32_t>{345, 346, 350}));
    EXPECT_EQ(set.OrdinalIndex, 602);
}

TEST(ParseSet, MergeIntoNothingTakesTheSetWhole) {
    ParseSet payload;
    // With no set present there is nothing to merge into, so the incoming one is adopted with its
    // own message names and the id "A" goes unused.
    payload.MergeFormat(Template(1000), "A");
    ASSERT_NE(payload.Format(), nullptr);
    EXPECT_TRUE(payload.Format()->Messages->Contains("first"));
    EXPECT_FALSE(payload.Format()->Messages->Contains("A"));
}
