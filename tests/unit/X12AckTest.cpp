// The 999/997 and TA1 acknowledgments, byte for byte at a fixed afternoon
// clock. Each validation result is recorded through the records' own
// operations, as the validator feeds them, and every acknowledgment written
// is read back through the parse road with the fixture 999 or 997 template:
// every segment must be placed and write back to the same bytes.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "InlineFormatSet.h"
#include "JsonChecks.h"
#include "ReaderFixtures.h"
#include "formats/FSet.h"
#include "validation/X12Ack.h"
#include "validation/X12Validator.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"
#include "x12/X12Writer.h"

using namespace Rov::Uridodu;
using Testing::FailureOf;

namespace {

// 15:04, so a 12-hour clock would show 0304.
std::tm Afternoon() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 15;
    t.tm_min = 4;
    return t;
}

Separators Delimiters() {
    Separators s = Testing::Stars();
    s.RepetitionDataElement = U'^';
    return s;
}

std::string Join(const std::vector<std::string>& segments, std::string_view terminator = "~") {
    std::string text;
    for (const auto& segment : segments) text.append(segment).append(terminator);
    return text;
}

// The validator's records of an input given segment by segment (no
// terminators), then the end-of-input pass: every record validated, except
// the transaction sets a parse error falls into, which are marked instead.
// errors are added as the other checks would add them.
class Recorded {
public:
    explicit Recorded(const std::vector<std::string>& segments, std::vector<ErrorSet> errors = {},
                      const std::vector<ErrorSet>& parseErrors = {}, const Separators& separators = Delimiters()) {
        const std::string de = Unicode::ToUtf8(separators.DataElement);
        for (int32_t position = 0; position < static_cast<int32_t>(segments.size()); ++position) {
            const std::string& text = segments[static_cast<std::size_t>(position)];
            const std::string tag = text.substr(0, text.find(de));
            if (tag == "ISA") result.AddEnvelope(position, text, Envelope(1), separators);
            else if (tag == "GS") result.AddGroup(position, text, Envelope(26), separators);
            else if (tag == "ST") result.AddMessage(position, text, _st, separators, "id");
            else if (tag == "SE") result.AddMessageTrailer(position, text, _se, separators);
            else if (tag == "GE") result.AddGroupTrailer(position, text, Envelope(36), separators);
            else if (tag == "IEA") result.AddEnvelopeTrailer(position, text, Envelope(40), separators);
        }
        result.SetDataCount(static_cast<int32_t>(segments.size()));
        result.AddErrors(parseErrors);
        for (auto& interchange : result.Envelopes()) {
            interchange.Validate(result);
            for (auto& group : interchange.Groups()) {
                group.Validate(result);
                for (auto& message : group.Messages()) {
                    const int32_t first = message.Header().Index() + 1;
                    const int32_t last = message.Trailer() ? message.Trailer()->Index() + 1 : INT_MAX;
                    const bool parsed = std::none_of(parseErrors.begin(), parseErrors.end(), [&](const ErrorSet& e) {
                        return e.Index >= first && e.Index <= last;
                    });
                    if (parsed) message.Validate(result);
                    else message.SetHasParsingErrors(true);
                }
            }
        }
        for (auto& error : errors) result.AddError(std::move(error));
    }

    ValidationSet result;

private:
    const Segment& Envelope(int32_t ordinal) const { return _envelope->GetSegment(_envelope->GetTerm(ordinal).Id); }

    std::unique_ptr<FSet> _envelope = FSet::CreateInstance("X12");
    Segment _st = Testing::SegmentOfElements("ST", 3);
    Segment _se = Testing::SegmentOfElements("SE", 2);
};

// Reads the acknowledgment through the parse road, validating it: nothing
// may be left unplaced, no value may break its template (a receiver would
// refuse it), and the JSON writes back to the same bytes. Interchange errors
// are let pass: the ISA copies the received ISA's fields, and several rows
// answer an ISA that was refused for them.
void ExpectReadBack(const std::string& ack) {
    if (ack.empty()) return;
    X12Reader reader(ack, Testing::FixtureClient(), OperationMode::Json | OperationMode::Validate, nullptr,
                     &X12Validator::Make);
    reader.ReadToEnd(false);
    if (const auto& errors = reader.ParseContext().Errors()) {
        for (const ErrorSet& e : *errors) ADD_FAILURE() << "read back: " << e.Code << " at " << e.Index << ": " << e.Message;
    }
    for (const ErrorSet& e : reader.GetErrors()->Errors())
        if (e.Code < 400 || e.Code > 499) ADD_FAILURE() << "validated: " << e.Code << " at " << e.Index << " element " << e.ElementIndex << ": "
                      << e.Message;
    const std::string json(reader.GetJson());
    EXPECT_EQ(X12ToolsTesting::JsonProblem(json), std::nullopt);
    X12Writer writer(json);
    EXPECT_EQ(writer.WriteToEnd(""), ack) << json;
}

std::string Acknowledge(ValidationSet& result, const AckOptions& options = {},
                        const Separators& separators = Delimiters()) {
    X12Ack writer(Afternoon);
    std::string ack = writer.Generate(result, separators, options);
    ExpectReadBack(ack);
    return ack;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The input: one interchange (ISA14 "0") with one group, control numbers
// 000000123 and 77. Positions: ISA 0, GS 1, the first ST 2.
const std::string kIsa =
    "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *260101*0930*^*00501*000000123*0*T*:";
const std::string kGs = "GS*PO*SENDERID*RECEIVERID*20260101*0930*77*X*005010";

// A purchase order: ST 2, BEG 3, REF 4, N1 5, SE 6.
std::vector<std::string> Order(const std::string& number, const std::string& count = "5") {
    return {"ST*850*" + number + "*005010", "BEG*00*SA*PO-1**20260101", "REF*DP*038", "N1*ST*ACME*92*0042",
            "SE*" + count + "*" + number};
}

std::vector<std::string> OneGroup(const std::vector<std::string>& sets, const std::string& ge = "GE*1*77",
                                  const std::string& isa = kIsa, const std::string& iea = "IEA*1*000000123") {
    return Concat({{isa, kGs}, sets, {ge, iea}});
}

// The acknowledgment's envelope, sender and receiver swapped.
const std::string kAckIsa =
    "ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *260307*1504*^*00501*000000001*0*T*:";
const std::vector<std::string> kAckHead = {"GS*FA*RECEIVERID*SENDERID*20260307*1504*1*X*005010X231A1",
                                           "ST*999*0001*005010X231A1", "AK1*PO*77*005010"};
const std::vector<std::string> kAckTail = {"GE*1*1", "IEA*1*000000001"};

std::string Ack999(const std::vector<std::string>& body, const std::string& isa = kAckIsa,
                   const std::vector<std::string>& ta1 = {}) {
    return Join(Concat({{isa}, ta1, kAckHead, body, kAckTail}));
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

ErrorSet SegmentError(int index, const char* tag, int code) { return ErrorSet(index, tag, code, std::nullopt); }

ErrorSet ElementError(int index, const char* tag, int code, int element, const char* eTag,
                      std::optional<std::string> data = std::nullopt, int composite = 1, int repetition = 0,
                      std::optional<std::string> loop = std::nullopt) {
    return ErrorSet(index, tag, std::move(loop), code, element, eTag, repetition, composite, std::move(data));
}

}  // namespace

// --- one transaction set ------------------------------------------------------

TEST(X12Ack, OneSetIsAnsweredByItsErrors) {
    struct Case {
        const char* name;
        std::string seCount;               // SE01 of the order
        std::vector<ErrorSet> errors;      // as the checks report them
        std::vector<ErrorSet> parseErrors;
        bool genForValid;
        std::vector<std::string> body;  // the acknowledgment from the AK2 loop to SE
    };
    const Case cases[] = {
        {"accepted, no loop", "5", {}, {}, false, {"AK9*A*1*1*1", "SE*4*0001"}},
        {"accepted, loop asked for", "5", {}, {}, true,
         {"AK2*850*0001*005010", "IK5*A", "AK9*A*1*1*1", "SE*6*0001"}},
        // The 204 is the SE check's own, at the SE: it belongs to this set.
        {"missing segment and wrong count", "9", {SegmentError(4, "BEG", 103)}, {}, false,
         {"AK2*850*0001*005010", "IK3*BEG*2**3", "IK5*R*4*5", "AK9*R*1*1*0", "SE*7*0001"}},
        {"two element errors in one segment", "5",
         {ElementError(6, "N1", 17, 1, "98", "XX"), ElementError(6, "N1", 15, 4, "67", "00420000000000000")},
         {}, false,
         {"AK2*850*0001*005010", "IK3*N1*4**8", "IK4*1*98*7*XX", "IK4*4*67*5*00420000000000000", "IK5*E",
          "AK9*A*1*1*1", "SE*9*0001"}},
        {"a segment error beside element errors of the same segment", "5",
         {SegmentError(5, "REF", 106), ElementError(5, "REF", 17, 1, "128", "QQ")}, {}, false,
         {"AK2*850*0001*005010", "IK3*REF*3**7", "IK3*REF*3**8", "IK4*1*128*7*QQ", "IK5*R*5", "AK9*R*1*1*0",
          "SE*9*0001"}},
        {"a segment the parser could not place", "5", {}, {SegmentError(5, "ZZZ", 102)}, false,
         {"AK2*850*0001*005010", "IK3*ZZZ*3**2", "IK5*R*5", "AK9*R*1*1*0", "SE*7*0001"}},
        {"four set codes at most beside 5", "5",
         {SegmentError(4, "BEG", 103), ErrorSet(3, 201), ErrorSet(3, 206), ErrorSet(3, 207), ErrorSet(3, 213),
          ErrorSet(3, 208)},
         {}, false,
         {"AK2*850*0001*005010", "IK3*BEG*2**3", "IK5*R*1*6*7*18*5", "AK9*R*1*1*0", "SE*7*0001"}},
        {"five set codes at most", "5",
         {ErrorSet(3, 201), ErrorSet(3, 206), ErrorSet(3, 207), ErrorSet(3, 213), ErrorSet(3, 208),
          ErrorSet(3, 210)},
         {}, false, {"AK2*850*0001*005010", "IK5*R*1*6*7*18*23", "AK9*R*1*1*0", "SE*6*0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded(OneGroup(Order("0001", c.seCount)), c.errors, c.parseErrors);
        AckOptions options;
        options.GenForValid = c.genForValid;
        EXPECT_EQ(Acknowledge(recorded.result, options), Ack999(c.body));
    }
}

TEST(X12Ack, ElementErrorPositionsAndBadData) {
    const std::string long120(120, 'L');
    // 98 letters and a character that takes two units: 99 would split it.
    const std::string astral = std::string(98, 'x') + "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        ErrorSet error;
        std::string ik4;
    };
    const Case cases[] = {
        {"simple element", ElementError(5, "REF", 15, 2, "127", "ABC"), "IK4*2*127*5*ABC"},
        {"component", ElementError(5, "REF", 11, 4, "C040", std::nullopt, 2), "IK4*4:2**1"},
        {"repetition of a simple element", ElementError(5, "REF", 17, 4, "127", "XX", 1, 2), "IK4*4::2*127*7*XX"},
        {"component of a repetition", ElementError(5, "REF", 17, 4, "C040", "XX", 3, 2), "IK4*4:3:2**7*XX"},
        {"first repetition", ElementError(5, "REF", 17, 4, "127", "XX", 1, 1), "IK4*4*127*7*XX"},
        {"120 characters", ElementError(5, "REF", 15, 2, "127", long120), "IK4*2*127*5*" + long120.substr(0, 99)},
        {"never half a character", ElementError(5, "REF", 15, 2, "127", astral), "IK4*2*127*5*" + std::string(98, 'x')},
        // A composite or repeated value brings its separators: they are left out.
        {"separators in the bad data", ElementError(5, "REF", 17, 4, "C040", "PD:PR*O^MO~7"), "IK4*4**7*PDPROMO7"},
        {"bad data of separators only", ElementError(5, "REF", 17, 4, "C040", ":^"), "IK4*4**7"},
        {"empty bad data", ElementError(5, "REF", 11, 2, "127", ""), "IK4*2*127*1"},
        {"an HL error", ElementError(5, "REF", 36, 1, "128", "DP"), "IK4*1*128*6*DP"},
        // IK402 is a data element reference number: a composite's reference
        // (C040) is none, so IK402 stays empty rather than fail its type.
        {"a composite repeated too often", ElementError(5, "REF", 21, 4, "C040", "", 1, 2), "IK4*4::2**12"},
        {"a reference that is no number", ElementError(5, "REF", 15, 2, "12X", "ABC"), "IK4*2**5*ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded(OneGroup(Order("0001")), {c.error});
        EXPECT_EQ(Acknowledge(recorded.result), Ack999({"AK2*850*0001*005010", "IK3*REF*3**8", c.ik4, "IK5*E",
                                                         "AK9*A*1*1*1", "SE*8*0001"}));
    }
}

// --- a group of three sets ----------------------------------------------------

TEST(X12Ack, GroupResponseFollowsTheSetsAcceptedAndTheGroupErrors) {
    enum Second { Rejected, ElementErrorsOnly, Accepted };
    struct Case {
        std::optional<std::string> ge;  // none: the GE is missing
        Second second;
        bool ak901P;
        std::string ak9;
    };
    const Case cases[] = {
        {"GE*3*77", Rejected, false, "AK9*P*3*3*2"},
        {"GE*3*77", Rejected, true, "AK9*P*3*3*2"},
        {"GE*3*78", Rejected, false, "AK9*E*3*3*2*4"},
        {"GE*3*78", Rejected, true, "AK9*P*3*3*2*4"},
        {"GE*4*78", Rejected, false, "AK9*E*4*3*2*4*5"},
        {"GE*4*78", Rejected, true, "AK9*P*4*3*2*4*5"},
        {"GE*X*77", Rejected, false, "AK9*E*3*3*2*5"},
        // AK902 is a number of at most six digits: a GE01 read as a number
        // but written otherwise is given as that number; one too long for
        // AK902 is given as the sets recorded, as a GE01 that is no number.
        {"GE* 3 *77", Accepted, false, "AK9*A*3*3*3"},
        {"GE*+0000003*77", Accepted, false, "AK9*A*3*3*3"},
        {"GE*000003*77", Accepted, false, "AK9*A*000003*3*3"},
        {"GE*1234567*77", Accepted, false, "AK9*E*3*3*3*5"},
        {std::nullopt, Rejected, false, "AK9*E*3*3*2*3"},
        // A set whose errors are only element errors is accepted.
        {"GE*3*77", ElementErrorsOnly, false, "AK9*A*3*3*3"},
        {"GE*3*78", ElementErrorsOnly, true, "AK9*E*3*3*3*4"},
        {"GE*3*77", Accepted, false, "AK9*A*3*3*3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ge.value_or("no GE") + " " + c.ak9);
        // Sets at 2..6, 7..11 and 12..16; GE 17, IEA 18.
        std::vector<std::string> input = Concat({{kIsa, kGs}, Order("0001"), Order("0002"), Order("0003")});
        if (c.ge) input.push_back(*c.ge);
        input.push_back("IEA*1*000000123");
        std::vector<ErrorSet> errors;
        std::vector<ErrorSet> parseErrors;
        std::vector<std::string> loop;
        if (c.second == Rejected) {
            parseErrors.push_back(SegmentError(10, "ZZZ", 102));
            loop = {"AK2*850*0002*005010", "IK3*ZZZ*3**2", "IK5*R*5"};
        } else if (c.second == ElementErrorsOnly) {
            errors.push_back(ElementError(9, "BEG", 17, 2, "92", "QQ"));
            loop = {"AK2*850*0002*005010", "IK3*BEG*2**8", "IK4*2*92*7*QQ", "IK5*E"};
        }
        Recorded recorded(input, errors, parseErrors);
        AckOptions options;
        options.Ak901P = c.ak901P;
        const std::string se = "SE*" + std::to_string(4 + loop.size()) + "*0001";
        EXPECT_EQ(Acknowledge(recorded.result, options), Ack999(Concat({loop, {c.ak9, se}})));
    }
}

TEST(X12Ack, ErrorsBelongToTheSetAndInterchangeWhoseSegmentsHoldThem) {
    // The first interchange asks for a TA1; its set's SE count is wrong (204
    // at the SE) and its IEA names another control number (401 at the IEA).
    // In the second, the last set has no SE, so it runs to the segment
    // before the GE, and the GE's control number differs (304 at the GE).
    const std::string asks = kIsa.substr(0, kIsa.size() - 5) + "1*T*:";
    const std::vector<std::string> input = {
        asks, kGs,                                                                       // 0, 1
        "ST*850*0001*005010", "BEG*00*SA*PO-1**20260101", "SE*9*0001",                   // 2..4
        "GE*1*77", "IEA*1*000000999",                                                    // 5, 6
        "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *260101*0931*^*00501*000000124*0*T*:",
        "GS*SH*SENDERID*RECEIVERID*20260101*0931*78*X*005010",                           // 8
        "ST*856*0003*005010", "BSN*00*SHIP-1*20260101*0931", "SE*3*0003",                // 9..11
        "ST*856*0004*005010", "BSN*00*SHIP-2*20260101*0931", "REF*BM*X",                 // 12..14
        "GE*2*79", "IEA*1*000000124",                                                    // 15, 16
    };
    Recorded recorded(input, {ElementError(15, "REF", 17, 1, "128", "BM")});
    EXPECT_EQ(Acknowledge(recorded.result),
              Join({kAckIsa, "TA1*000000123*260101*0930*E*001", kAckHead[0], kAckHead[1], "AK1*PO*77*005010",
                    "AK2*850*0001*005010", "IK5*R*4", "AK9*R*1*1*0", "SE*6*0001", "GE*1*1", "IEA*1*000000001",
                    // The second acknowledgment interchange has a control number of its own.
                    Replaced(kAckIsa, "*000000001*", "*000000002*"), kAckHead[0], kAckHead[1], "AK1*SH*78*005010",
                    "AK2*856*0004*005010", "IK3*REF*3**8", "IK4*1*128*7*BM", "IK5*E",
                    "AK9*E*2*2*2*4", "SE*8*0001", "GE*1*1", "IEA*1*000000002"}));
}

// --- 997 ----------------------------------------------------------------------

TEST(X12Ack, The997NamesItsSegmentsAkAndLeavesOutTheVersions) {
    Recorded recorded(OneGroup(Order("0001", "9")), {ElementError(5, "REF", 17, 1, "128", "QQ", 1, 2, "N9")});
    AckOptions options;
    options.Gen997 = true;
    EXPECT_EQ(Acknowledge(recorded.result, options),
              Join({kAckIsa, "GS*FA*RECEIVERID*SENDERID*20260307*1504*1*X*004010", "ST*997*0001", "AK1*PO*77",
                    "AK2*850*0001*005010", "AK3*REF*3*N9*8", "AK4*1::2*128*7*QQ", "AK5*R*4", "AK9*R*1*1*0",
                    "SE*8*0001", "GE*1*1", "IEA*1*000000001"}));
}

// --- the interchange ----------------------------------------------------------

TEST(X12Ack, Ta1AnswersTheInterchangeWhenItAsks) {
    struct Case {
        const char* name;
        std::string isa;  // of the input
        std::string iea;
        bool supress;
        std::string ackIsa;
        std::optional<std::string> ta1;
    };
    const std::string asks = kIsa.substr(0, kIsa.size() - 5) + "1*T*:";
    auto with = [&](const std::string& from, const std::string& to) {
        std::string isa = asks;
        isa.replace(isa.find(from), from.size(), to);
        return isa;
    };
    auto ackWith = [&](const std::string& from, const std::string& to) {
        std::string isa = kAckIsa;
        isa.replace(isa.find(from), from.size(), to);
        return isa;
    };
    const Case cases[] = {
        {"accepted", asks, "IEA*1*000000123", false, kAckIsa, "TA1*000000123*260101*0930*A*000"},
        {"not asked", kIsa, "IEA*1*000000123", false, kAckIsa, std::nullopt},
        {"asked with another digit", with("*1*T", "*2*T"), "IEA*1*000000123", false, kAckIsa, std::nullopt},
        {"supressed", with("ISA*00", "ISA*XX"), "IEA*1*000000123", true, ackWith("ISA*00", "ISA*XX"), std::nullopt},
        {"rejected qualifier", with("ISA*00", "ISA*XX"), "IEA*1*000000123", false, ackWith("ISA*00", "ISA*XX"),
         "TA1*000000123*260101*0930*R*010"},
        {"sender id of the wrong length", with("SENDERID       ", "SENDERID"), "IEA*1*000000123", false, kAckIsa,
         "TA1*000000123*260101*0930*E*006"},
        {"version not a number", with("00501", "0050A"), "IEA*1*000000123", false, ackWith("00501", "0050A"),
         "TA1*000000123*260101*0930*R*017"},
        // The IEA's own errors are the interchange's.
        {"control number of the IEA", asks, "IEA*1*000000124", false, kAckIsa, "TA1*000000123*260101*0930*E*001"},
        {"group count of the IEA", asks, "IEA*2*000000123", false, kAckIsa, "TA1*000000123*260101*0930*E*021"},
        {"an element past the IEA's", asks, "IEA*1*000000123*X", false, kAckIsa, "TA1*000000123*260101*0930*R*024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded(OneGroup(Order("0001"), "GE*1*77", c.isa, c.iea));
        AckOptions options;
        options.SupressTa1 = c.supress;
        std::vector<std::string> ta1;
        if (c.ta1) ta1.push_back(*c.ta1);
        EXPECT_EQ(Acknowledge(recorded.result, options), Ack999({"AK9*A*1*1*1", "SE*4*0001"}, c.ackIsa, ta1));
    }
}

TEST(X12Ack, InterchangeWithoutGroupsGetsOnlyItsTa1) {
    const std::string asks = kIsa.substr(0, kIsa.size() - 5) + "1*T*:";
    const std::string ta1 = "TA1*000000123*260101*0930*A*000";
    struct Case {
        const char* name;
        std::vector<std::string> input;
        bool supress;
        std::string ack;
    };
    const Case cases[] = {
        {"asked", {asks, "IEA*0*000000123"}, false, Join({kAckIsa, ta1, "IEA*0*000000001"})},
        {"not asked", {kIsa, "IEA*0*000000123"}, false, ""},
        {"supressed", {asks, "IEA*0*000000123"}, true, ""},
        // A group without sets is not acknowledged and not counted.
        {"empty group", {asks, kGs, "GE*0*77", "IEA*1*000000123"}, false, Join({kAckIsa, ta1, "IEA*0*000000001"})},
        {"empty group, not asked", {kIsa, kGs, "GE*0*77", "IEA*1*000000123"}, false,
         Join({kAckIsa, "IEA*0*000000001"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded(c.input);
        AckOptions options;
        options.SupressTa1 = c.supress;
        EXPECT_EQ(Acknowledge(recorded.result, options), c.ack);
    }
}

TEST(X12Ack, CopiedValuesFitTheAcknowledgment) {
    struct Case {
        const char* name;
        std::string isa, gs, st, se;
        std::vector<std::string> ack;  // ISA, GS, AK1, AK2
    };
    const Case cases[] = {
        // Short fields are filled to their widths, so the ISA stays 106 long;
        // a field longer than its width is kept whole.
        {"short fields", "ISA*0*A*0*B*Z*SEND*Z*RECV*260101*0930*^*501*000000123*0*T*:", kGs, "ST*850*0001*005010",
         "SE*5*0001",
         {"ISA*0 *A         *0 *B         *Z *RECV           *Z *SEND           *260307*1504*^*501  *000000001*0*T*:",
          kAckHead[0], "AK1*PO*77*005010", "AK2*850*0001*005010"}},
        {"a long field", "ISA*00*          *00*          *ZZ*SENDERID-LONGER-THAN-15*ZZ*RECEIVERID     *260101*0930*^*00501*000000123*0*T*:",
         kGs, "ST*850*0001*005010", "SE*5*0001",
         {"ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID-LONGER-THAN-15*260307*1504*^*00501*000000001*0*T*:",
          kAckHead[0], "AK1*PO*77*005010", "AK2*850*0001*005010"}},
        // Component, repetition and terminator characters are left out.
        {"separators in values",
         "ISA*00*          *00*          *ZZ*SEND:ER^ID     *ZZ*RECEIVERID     *260101*0930*^*00501*000000123*0*T*:",
         "GS*P:O*SEND^ER*RECEIVER:ID*20260101*0930*7:7*X*005:010", "ST*8:50*00^01*005:010", "SE*5*00^01",
         {"ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *260307*1504*^*00501*000000001*0*T*:",
          "GS*FA*RECEIVERID*SENDER*20260307*1504*1*X*005010X231A1", "AK1*PO*77*005010", "AK2*850*0001*005010"}},
        // The repetition separator is the one the ISA declares.
        {"another repetition separator",
         "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *260101*0930*!*00501*000000123*0*T*:",
         "GS*PO*SEND!ER*RECEIVER^ID*20260101*0930*77*X*005010", "ST*850*0001*005010", "SE*5*0001",
         {"ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *260307*1504*!*00501*000000001*0*T*:",
          "GS*FA*RECEIVER^ID*SENDER*20260307*1504*1*X*005010X231A1", "AK1*PO*77*005010", "AK2*850*0001*005010"}},
        {"no repetition separator before 00402",
         "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *260101*0930*U*00401*000000123*0*T*:",
         "GS*PO*SEND^ER*RECEIVERID*20260101*0930*77*X*005010", "ST*850*0001*005010", "SE*5*0001",
         {"ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *260307*1504*U*00401*000000001*0*T*:",
          "GS*FA*RECEIVERID*SEND^ER*20260307*1504*1*X*005010X231A1", "AK1*PO*77*005010", "AK2*850*0001*005010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order = Order("0001");
        order.front() = c.st;
        order.back() = c.se;
        const std::string ge = "GE*1*" + std::string(c.gs.substr(c.gs.find("*0930*") + 6, c.gs.rfind("*X*") - c.gs.find("*0930*") - 6));
        Recorded recorded(Concat({{c.isa, c.gs}, order, {ge, "IEA*1*000000123"}}),
                          {ElementError(4, "BEG", 17, 1, "353", "Q")});
        const std::string ack = Acknowledge(recorded.result);
        EXPECT_EQ(ack, Join({c.ack[0], c.ack[1], kAckHead[1], c.ack[2], c.ack[3], "IK3*BEG*2**8", "IK4*1*353*7*Q",
                             "IK5*E", "AK9*A*1*1*1", "SE*8*0001", "GE*1*1", "IEA*1*000000001"}));
        if (c.ack[0].find("LONGER") == std::string::npos) {
            EXPECT_EQ(ack.find('~'), 105u);
        }
    }
}

TEST(X12Ack, WritesWithTheInterchangesOwnSeparators) {
    Separators separators;
    separators.DataElement = U'\u00A7';  // two bytes in UTF-8
    separators.ComponentDataElement = U'>';
    separators.Segment = U'\u00B6';
    const auto replace = [](std::string text, std::string_view from, std::string_view to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    // Version 00401 (no repetition separator), "U" in ISA11, ">" in ISA16.
    const auto convert = [&](std::string text) {
        text = replace(replace(text, "*^*00501*", "*U*00401*"), "*T*:", "*T*>");
        return replace(text, "*", "\u00A7");
    };
    std::vector<std::string> input;
    for (const std::string& segment : OneGroup(Order("0001"))) input.push_back(convert(segment));
    Recorded recorded(input, {ElementError(5, "REF", 17, 4, "C040", "PD>X\u00A7Y", 2, 2)}, {}, separators);
    std::string expected;
    for (const std::string& segment :
         Concat({{kAckIsa}, kAckHead, {"AK2*850*0001*005010", "IK3*REF*3**8", "IK4*4>2>2**7*PDXY", "IK5*E",
                                       "AK9*A*1*1*1", "SE*8*0001"}, kAckTail}))
        expected += convert(segment) + "\u00B6";
    EXPECT_EQ(Acknowledge(recorded.result, {}, separators), expected);

    separators.Segment.reset();
    X12Ack writer(Afternoon);
    EXPECT_EQ(FailureOf([&] { writer.Generate(recorded.result, separators); }),
              "The acknowledgment needs the segment terminator.");
}

// An input whose interchanges declare separators of their own, read and
// validated by the reader: each acknowledgment interchange is written with
// the separators of the interchange it answers, not with the reader's last
// ones, and its copied values keep what is no separator of its own. The
// acknowledgment's interchanges are numbered 1, 2, 3 and the groups of one
// interchange 1, 2, so validating it finds no error at all.
TEST(X12Ack, EachInterchangeIsAnsweredWithItsOwnSeparators) {
    std::string input = Testing::Fixture("multi_separators.x12");
    input = Replaced(input, "*000000004*0*T*", "*000000004*1*T*");  // the first asks for a TA1
    input = Replaced(input, "DTM|002|20261230", "DTM|002|20261330");  // the second, a 13th month
    input = Replaced(input, "GS|SH|SENDERID|", "GS|SH|SEND*ER:ID|");  // not separators there
    X12Reader reader(input, Testing::FixtureClient(), OperationMode::Json | OperationMode::Validate, nullptr,
                     &X12Validator::Make);
    reader.ReadToEnd(false);
    ValidationSet* result = reader.GetErrors();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->ErrorsCount(), 1);
    const std::string ack = Acknowledge(*result, {}, reader.Separators());
    const auto isa = [](std::string_view number, std::string_view version) {
        return "ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *260307*1504*" +
               std::string(version) + "*" + std::string(number) + "*0*T*:";
    };
    std::string second = Join({isa("000000002", "!*00501"), "GS*FA*RECEIVERID*SENDERID*20260307*1504*1*X*005010X231A1",
                               kAckHead[1], "AK1*PO*22*004010", "AK2*850*2201", "IK3*DTM*5**8",
                               "IK4*2*373*8*20261330", "IK5*E", "AK9*A*1*1*1", "SE*8*0001", "GE*1*1",
                               "GS*FA*RECEIVERID*SEND#ER@ID*20260307*1504*2*X*005010X231A1", kAckHead[1],
                               "AK1*SH*23*004010", "AK9*A*1*1*1", "SE*4*0001", "GE*1*2", "IEA*2*000000002"},
                              "'");
    std::replace(second.begin(), second.end(), '*', '|');
    std::replace(second.begin(), second.end(), ':', '>');
    std::replace(second.begin(), second.end(), '#', '*');
    std::replace(second.begin(), second.end(), '@', ':');
    const std::string expected =
        Join({isa("000000001", "U*00401"), "TA1*000000004*261217*0930*A*000",
              "GS*FA*RECEIVERID*SENDERID*20260307*1504*1*X*005010X231A1", kAckHead[1], "AK1*PO*21*004010",
              "AK9*A*1*1*1", "SE*4*0001", "GE*1*1", "IEA*1*000000001"}) +
        second +
        Join({isa("000000003", "U*00401"), "GS*FA*RECEIVERID*SENDERID*20260307*1504*1*X*005010X231A1", kAckHead[1],
              "AK1*PO*24*004010", "AK9*A*1*1*1", "SE*4*0001", "GE*1*1", "IEA*1*000000003"});
    EXPECT_EQ(ack, expected);

    X12Reader check(ack, Testing::FixtureClient(), OperationMode::Json | OperationMode::Validate, nullptr,
                    &X12Validator::Make);
    check.ReadToEnd(false);
    ASSERT_NE(check.GetErrors(), nullptr);
    for (const ErrorSet& e : check.GetErrors()->Errors())
        ADD_FAILURE() << "validating the acknowledgment: " << e.Code << " at " << e.Index << ": " << e.Message;
}
