#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "InlineFormatSet.h"
#include "ReaderFixtures.h"
#include "formats/Failures.h"
#include "validation/ValidationSet.h"
#include "validation/X12Validator.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

// (index, element_index, composite_index, repetition_index, code), as the
// validation-result JSON gives an error.
using Found = std::tuple<int, int, int, int, int>;

struct Outcome {
    std::vector<Found> errors;  // sorted whole: errors of one segment and element form a multiset
    int dataCount = 0;
    std::vector<ErrorSet> all;  // in the result's own order
    ValidationSet* result = nullptr;
};

// Reads the input in validation mode with the fixture templates.
class Validated {
public:
    explicit Validated(std::string input, std::optional<ValidateOptions> options = std::nullopt)
        : _input(std::move(input)) {
        ReadOptions read;
        read.ValidateOptions = std::move(options);
        _reader = std::make_unique<X12Reader>(_input, FixtureClient(), OperationMode::Json | OperationMode::Validate,
                                              &read, &X12Validator::Make);
        _reader->ReadToEnd(false);
    }
    X12Reader& Reader() { return *_reader; }
    Outcome Result() {
        Outcome o;
        o.result = _reader->GetErrors();
        if (!o.result) return o;
        o.all = o.result->Errors();
        for (const ErrorSet& e : o.all)
            o.errors.emplace_back(e.Index, e.ElementIndex, e.CompositeIndex, e.RepetitionIndex, e.Code);
        std::sort(o.errors.begin(), o.errors.end());
        o.dataCount = o.result->DataCount();
        return o;
    }

private:
    std::string _input;
    std::unique_ptr<X12Reader> _reader;
};

std::vector<Found> Sorted(std::vector<Found> errors) {
    std::sort(errors.begin(), errors.end());
    return errors;
}

// The 850 fixture's first purchase order alone. Segment positions (1-based):
// ISA 1, GS 2, ST 3, BEG 4, REF 5, REF 6, DTM 7, N1 8, N3 9, N4 10, N1 11,
// N4 12, PO1 13, PID 14, CTT 15, SE 16, GE 17, IEA 18.
std::vector<std::string> PurchaseOrder() {
    return {kISA.substr(0, kISA.size() - 1),
            "GS*PO*SENDERID*RECEIVERID*20261217*0930*1*X*004010",
            "ST*850*0001",
            "BEG*00*SA*PO-1001**20261215",
            "REF*DP*038",
            "REF*IA*V1234**PD:PROMO7",
            "DTM*002*20261230",
            "N1*ST*ACME DISTRIBUTION*92*0042",
            "N3*100 HARBOR WAY*DOCK 4",
            "N4*SPRINGFIELD*IL*62701*US",
            "N1*BT*ACME ACCOUNTS*92*0001",
            "N4*SPRINGFIELD*IL*62702",
            "PO1*1*12*EA*3.50*PE*VP*WIDGET-A*UP*012345678901",
            "PID*F****BLUE WIDGET",
            "CTT*1*12",
            "SE*14*0001",
            "GE*1*1",
            "IEA*1*000000001"};
}

// The 856 fixture, whose interchange (00501) declares the repetition
// separator ^. Positions: ISA 1, GS 2, ST 3, BSN 4, HL 5, TD5 6, TD1 7,
// REF 8, DTM 9, N1 10, N4 11, N1 12, HL 13, PRF 14, HL 15, LIN 16, SN1 17,
// HL 18, LIN 19, SN1 20, HL 21, PRF 22, REF 23, HL 24, LIN 25, SN1 26,
// CTT 27, SE 28, GE 29, IEA 30.
std::vector<std::string> ShipNotice() {
    std::vector<std::string> segments;
    const std::string text = Fixture("856_sample.x12");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("~\n", start)) != std::string::npos; start = end + 2)
        segments.push_back(text.substr(start, end - start));
    return segments;
}

std::string Joined(const std::vector<std::string>& segments) {
    std::string text;
    for (const std::string& segment : segments) text += segment + "~\n";
    return text;
}

// The segments with the one at a 1-based position replaced (an empty text
// removes it).
std::vector<std::string> With(std::vector<std::string> segments, std::size_t position, std::string text) {
    if (text.empty()) segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(position - 1));
    else segments[position - 1] = std::move(text);
    return segments;
}

ValidateOptions Snip(int level, int maxErrors = 100) {
    ValidateOptions options;
    options.SNIPLevel = level;
    options.MaxErrors = maxErrors;
    return options;
}

struct Row {
    const char* name;
    std::vector<std::string> segments;
    std::vector<Found> errors;
};

void Expect(const std::vector<Row>& rows, std::optional<ValidateOptions> options = std::nullopt) {
    for (const Row& row : rows) {
        Validated run(Joined(row.segments), options);
        EXPECT_FALSE(run.Reader().ParseContext().Errors().has_value()) << row.name;
        EXPECT_EQ(run.Result().errors, Sorted(row.errors)) << row.name;
    }
}

}  // namespace

TEST(X12Validator, FixturesAreClean) {
    for (const char* name : {"850_sample.x12", "856_sample.x12", "mixed_sample.x12"}) {
        Validated run(Fixture(name), Snip(4));
        const Outcome o = run.Result();
        EXPECT_EQ(o.errors, std::vector<Found>{}) << name;
        EXPECT_GT(o.dataCount, 0) << name;
    }
}

TEST(X12Validator, ElementValues) {
    const auto po = PurchaseOrder();
    Expect({
        {"wrong code", With(po, 4, "BEG*00*XX*PO-1001**20261215"), {{4, 2, 1, 0, 17}}},
        {"date of the wrong length: type and length both", With(po, 4, "BEG*00*SA*PO-1001**2026121"),
         {{4, 5, 1, 0, 18}, {4, 5, 1, 0, 14}}},
        {"no such day", With(po, 4, "BEG*00*SA*PO-1001**20260230"), {{4, 5, 1, 0, 26}}},
        {"hour 24", With(po, 7, "DTM*002*20261230*2400"), {{7, 3, 1, 0, 27}}},
        {"not a decimal", With(po, 13, "PO1*1*1X*EA*3.50*PE*VP*WIDGET-A*UP*012345678901"), {{13, 2, 1, 0, 30}}},
        {"not a number", With(po, 15, "CTT*1A*12"), {{15, 1, 1, 0, 29}}},
        {"too long", With(po, 5, "REF*DPXX*038"), {{5, 1, 1, 0, 17}, {5, 1, 1, 0, 15}}},
        {"missing mandatory elements, middle and last", With(po, 4, "BEG*00*SA"),
         {{4, 3, 1, 0, 11}, {4, 5, 1, 0, 11}}},
        {"three elements too many: one error 13", With(po, 4, "BEG*00*SA*PO-1001**20261215*X*Y*Z"),
         {{4, 6, 0, 0, 13}}},
        {"missing optional trailing elements", With(po, 10, "N4*SPRINGFIELD"), {}},
    });
}

TEST(X12Validator, Composites) {
    const auto po = PurchaseOrder();
    Expect({
        {"mandatory component missing", With(po, 6, "REF*IA*V1234**PD"), {{6, 4, 2, 0, 11}}},
        {"first component empty", With(po, 6, "REF*IA*V1234**:PROMO7"), {{6, 4, 1, 0, 11}}},
        {"component with a wrong code", With(po, 6, "REF*IA*V1234**QQ:PROMO7"), {{6, 4, 1, 0, 17}}},
        {"a component too many", With(po, 6, "REF*IA*V1234**PD:PROMO7:ZZ:X:EXTRA"), {{6, 4, 5, 0, 22}}},
    });
}

// With a repetition separator every value is split at it: value errors
// carry the repetition's place, and a non-repeatable element or composite
// holding several gets 21 with the number of repetitions.
TEST(X12Validator, Repetitions) {
    const auto asn = ShipNotice();
    Expect({
        {"three repetitions, the middle one empty", With(asn, 6, "TD5*B^^O*2*FASTFREIGHT"),
         {{6, 1, 1, 2, 17}, {6, 1, 1, 2, 14}, {6, 1, 1, 3, 21}}},
        {"wrong code in the second repetition", With(asn, 6, "TD5*B^X*2*FASTFREIGHT"),
         {{6, 1, 1, 2, 17}, {6, 1, 1, 2, 21}}},
        {"composite repeated, a component wrong in the second", With(asn, 23, "REF*CN*TRACK9**PD:PROMO7^QQ:Y"),
         {{23, 4, 1, 1, 17}, {23, 4, 0, 2, 21}}},
        {"a component too many in the second repetition", With(asn, 23, "REF*CN*TRACK9**PD:PROMO7^PD:A:BM:B:C"),
         {{23, 4, 5, 2, 22}, {23, 4, 0, 2, 21}}},
    });
    // Without a repetition separator nothing is split: ^ is text.
    const auto po = PurchaseOrder();
    Expect({{"no repetition separator", With(po, 5, "REF*DP*038^039"), {}}});
}

TEST(X12Validator, ControlSegments) {
    const auto po = PurchaseOrder();
    auto twoSets = po;
    twoSets.insert(twoSets.begin() + 16,
                   {"ST*850*0001", "BEG*00*SA*PO-1002**20261215", "PO1*1*1*EA*1*PE*VP*BOLT-C", "SE*4*0001"});
    twoSets[20] = "GE*2*1";
    auto twoInterchanges = po;
    twoInterchanges.insert(twoInterchanges.end(), po.begin(), po.end());
    Expect({
        {"segment count", With(po, 16, "SE*13*0001"), {{16, 0, 0, 0, 204}}},
        {"control number of SE", With(po, 16, "SE*14*0002"), {{16, 0, 0, 0, 203}}},
        {"transaction sets in the group", With(po, 17, "GE*2*1"), {{17, 0, 0, 0, 305}}},
        {"IEA control number", With(po, 18, "IEA*1*000000009"), {{18, 0, 0, 0, 401}}},
        {"ISA09 not a date's length", With(po, 1, kISA.substr(0, 70) + "26121*0930*U*00401*000000001*0*T*:"),
         {{1, 0, 0, 0, 414}}},
        {"ST02 twice in one group", twoSets, {{17, 0, 0, 0, 208}}},
        {"ISA13 twice in the input", twoInterchanges, {{19, 0, 0, 0, 425}}},
        // Elements past a definition: ST and SE as any segment of the set,
        // GS, GE and IEA as the interchange's content.
        {"elements past ST's", With(po, 3, "ST*850*0001*004010*EXTRA"), {{3, 3, 0, 0, 13}}},
        {"an empty element past SE's", With(po, 16, "SE*14*0001*"), {{16, 3, 0, 0, 13}}},
        {"an element past GS's", With(po, 2, "GS*PO*SENDERID*RECEIVERID*20261217*0930*1*X*004010*EXTRA"),
         {{2, 0, 0, 0, 424}}},
        {"an element past GE's", With(po, 17, "GE*1*1*EXTRA"), {{17, 0, 0, 0, 424}}},
        {"an element past IEA's", With(po, 18, "IEA*1*000000001*EXTRA"), {{18, 0, 0, 0, 424}}},
    });
}

// Every interchange is checked with the separators of its own ISA: here a
// second interchange with | for elements, > for components and ^ for
// repetitions (00501) follows one with * and : and no repetitions.
TEST(X12Validator, EachInterchangeWithItsOwnSeparators) {
    auto input = PurchaseOrder();
    input.insert(input.end(),
                 {"ISA|00|          |00|          |ZZ|SENDERID       |ZZ|RECEIVERID     |261217|0930|^|00501|"
                  "000000002|0|T|>",
                  "GS|PO|SENDERID|RECEIVERID|20261217|0930|2|X|004010", "ST|850|0001", "BEG|00|SA|PO-1001||20261215",
                  "REF|IA|V1234||PD>PROMO7^BM>X", "PO1|1|12|EA|3.50|PE|VP|WIDGET-A|UP|012345678901", "CTT|1|1X",
                  "SE|6|0001", "GE|1|2", "IEA|1|000000002"});
    Expect({{"second interchange", input, {{23, 4, 0, 2, 21}, {25, 2, 1, 1, 30}}}});
}

TEST(X12Validator, StructureOfTheTransactionSet) {
    const auto po = PurchaseOrder();
    auto threeN3 = po;
    threeN3.insert(threeN3.begin() + 9, {"N3*B", "N3*C"});
    threeN3[17] = "SE*16*0001";
    Expect({
        {"mandatory segment missing: at the segment after the gap", With(With(po, 4, ""), 15, "SE*13*0001"),
         {{4, 0, 0, 0, 103}}},
        {"N3 of max 2 three times: at the third", threeN3, {{11, 0, 0, 0, 105}}},
    });
}

TEST(X12Validator, HierarchyOfHLSegments) {
    const auto asn = ShipNotice();
    Expect({
        // The order HL 5 announces a child (HL04 1) that no longer names it.
        {"item under a parent that is not its order", With(asn, 24, "HL*6*9*I*0"),
         {{24, 2, 1, 1, 40}, {21, 4, 1, 1, 36}}},
        // An item's HL04 may only be 0: the code check and the hierarchy
        // check both report HL04.
        {"child code 1 without a child", With(asn, 24, "HL*6*5*I*1"), {{24, 4, 1, 1, 17}, {24, 4, 1, 1, 36}}},
    });
}

TEST(X12Validator, BalancingRulesFromSnipLevel3) {
    const auto po = PurchaseOrder();
    const auto wrongTotal = With(po, 15, "CTT*1*13");
    Expect({{"hash total", wrongTotal, {}}}, Snip(2));
    Expect({{"hash total", wrongTotal, {{15, 2, 1, 0, 51}}}}, Snip(3));
}

TEST(X12Validator, SyntaxRulesFromSnipLevel4) {
    const auto po = PurchaseOrder();
    const auto noName = With(po, 8, "N1*ST");                            // R0203: both absent
    const auto halfPair = With(po, 6, "REF*IA*V1234**PD:PROMO7:BM");     // composite P0304
    Expect({{"segment rule", noName, {}}, {"composite rule", halfPair, {}}}, Snip(3));
    Expect({{"segment rule", noName, {{8, 2, 1, 0, 48}, {8, 3, 1, 0, 48}}},
            {"composite rule", halfPair, {{6, 4, 4, 0, 44}}}},
           Snip(4));
}

TEST(X12Validator, BelowSnipLevel2NothingIsChecked) {
    Validated run(Joined(With(PurchaseOrder(), 4, "BEG*00*XX")), Snip(1));
    const Outcome o = run.Result();
    EXPECT_EQ(o.errors, std::vector<Found>{});
    EXPECT_TRUE(o.result->Envelopes().empty());
    EXPECT_EQ(o.dataCount, 18);
}

// Once the limit is reached no later segment is checked and no
// transaction set is walked, but every interchange, group and transaction
// set stays recorded with its trailer: nothing after the limit looks
// missing, and control errors are still found.
TEST(X12Validator, TheErrorLimitStopsChecksButKeepsTheRecords) {
    auto input = PurchaseOrder();
    input[3] = "BEG*XX*YY*PO-1001**2026";                    // three errors
    input[12] = "PO1*1*1X*EA*3.50*PE*VP*WIDGET-A*UP*012345678901";  // not looked at
    input.insert(input.begin() + 16, {"ST*850*0002", "REF*DP*038", "SE*4*0002"});  // no BEG: not walked
    input[19] = "GE*2*1";
    Validated run(Joined(input), Snip(2, 1));
    const Outcome o = run.Result();
    EXPECT_EQ(o.errors, Sorted({{4, 1, 1, 0, 17}, {4, 2, 1, 0, 17}, {4, 5, 1, 0, 18}, {4, 5, 1, 0, 14},
                                {19, 0, 0, 0, 204}}));
    ASSERT_EQ(o.result->Envelopes().size(), 1u);
    const EnvelopeErrorContext& interchange = o.result->Envelopes()[0];
    EXPECT_TRUE(interchange.Trailer().has_value());
    EXPECT_EQ(interchange.Ta1(), std::optional<std::string_view>("0"));
    ASSERT_EQ(interchange.Groups().size(), 1u);
    EXPECT_TRUE(interchange.Groups()[0].Trailer().has_value());
    ASSERT_EQ(interchange.Groups()[0].Messages().size(), 2u);
    for (const MessageErrorContext& set : interchange.Groups()[0].Messages()) EXPECT_TRUE(set.Trailer().has_value());
    EXPECT_EQ(o.dataCount, 21);
}

// The input, not the template, decides how many repetitions a value holds:
// past the limit a value's later repetitions are counted but not checked,
// so one segment of empty repetitions cannot add an error per byte.
TEST(X12Validator, TheErrorLimitBoundsTheRepetitionsChecked) {
    const auto asn = ShipNotice();
    Expect({{"six empty repetitions, limit 2", With(asn, 8, "REF*BM*^^^^^"),
             {{8, 2, 1, 1, 14}, {8, 2, 1, 2, 14}, {8, 2, 1, 6, 21}}},
            {"three wrong composite repetitions, limit 2", With(asn, 23, "REF*CN*TRACK9**QQ:Y^QQ:Y^QQ:Y"),
             // A component's value errors carry repetition 1, each composite
             // repetition being split at the separator again.
             {{23, 4, 1, 1, 17}, {23, 4, 1, 1, 17}, {23, 4, 0, 3, 21}}},
            // Under the limit every repetition is still checked.
            {"the third repetition wrong, limit 2", With(asn, 6, "TD5*B^B^Y*2*FASTFREIGHT"),
             {{6, 1, 1, 3, 17}, {6, 1, 1, 3, 21}}}},
           Snip(2, 2));
}

// The HL and sequence-number checks run at SE over the whole transaction
// set, so the input decides how many errors they find: they stop recording
// at the limit as the segment checks do, and a long chain of broken HLs
// cannot grow the result past it.
TEST(X12Validator, TheErrorLimitBoundsTheHlChecks) {
    // Three items under an order that does not exist (40 each); the two
    // orders then announce children that no HL names (36 each).
    auto asn = With(With(With(ShipNotice(), 15, "HL*3*9*I*0"), 18, "HL*4*9*I*0"), 24, "HL*6*9*I*0");
    Expect({{"no limit reached", asn,
             {{13, 4, 1, 1, 36}, {15, 2, 1, 1, 40}, {18, 2, 1, 1, 40}, {21, 4, 1, 1, 36}, {24, 2, 1, 1, 40}}}});
    // The first in arrival order is kept.
    Expect({{"limit 1", asn, {{13, 4, 1, 1, 36}}}}, Snip(2, 1));
    Expect({{"limit 3", asn, {{13, 4, 1, 1, 36}, {15, 2, 1, 1, 40}, {18, 2, 1, 1, 40}}}}, Snip(2, 3));
}

// --- the reader's validation mode ----------------------------------------------

TEST(X12ReaderValidationMode, ResultOnlyAfterTheFlushAndOnlyInValidationMode) {
    const std::string input = Fixture("850_sample.x12");
    {
        X12Reader reader(input, FixtureClient(), OperationMode::Json, nullptr);
        reader.ReadToEnd(false);
        EXPECT_EQ(FailureOf([&] { reader.GetErrors(); }), "Enable Validate mode.");
        EXPECT_EQ(reader.AckOptions(), nullptr);
    }
    X12Reader reader(input, FixtureClient(), OperationMode::Json | OperationMode::Validate, nullptr,
                     &X12Validator::Make);
    reader.ReadToEnd(true);
    EXPECT_EQ(reader.GetErrors(), nullptr);
    reader.Flush();
    ASSERT_NE(reader.GetErrors(), nullptr);
    EXPECT_EQ(reader.GetErrors()->DataCount(), 34);
    // Without validation settings: the validator's defaults.
    ASSERT_NE(reader.AckOptions(), nullptr);
    const AckOptions& ack = *reader.AckOptions();
    EXPECT_FALSE(ack.Gen997 || ack.Ak901P || ack.GenForValid || ack.SupressTa1);
    X12Validator defaults(Stars(), nullptr);
    EXPECT_EQ(defaults.Options().SNIPLevel, 2);
    EXPECT_EQ(defaults.Options().MaxErrors, 100);
    // A reader in validation mode needs the way to make its validator.
    EXPECT_EQ(FailureOf([&] { X12Reader(input, FixtureClient(), OperationMode::Json | OperationMode::Validate, nullptr); }),
              "A reader in Validate mode needs a validator.");
}

// A 501 or 502 recorded while reading makes the validation refuse to run: the
// flush fails in validation mode and leaves the reader unflushed. Without
// validation the same input flushes.
TEST(X12ReaderValidationMode, ACriticalParseErrorAbortsTheEndPass) {
    const std::string input = kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~SE*2*0001~GE*1*1~IEA*1*000000001~";
    for (const auto& failure : {std::make_exception_ptr(FormatServiceError("Service said 403 (Forbidden).")),
                                std::make_exception_ptr(std::runtime_error("disk on fire"))}) {
        const auto client = std::make_shared<AnsweringClient>([failure]() -> FormatBytes { std::rethrow_exception(failure); });
        X12Reader plain(input, client, OperationMode::Json, nullptr);
        plain.ReadToEnd(false);
        EXPECT_FALSE(plain.GetJson().empty());
        X12Reader validating(input, client, OperationMode::Json | OperationMode::Validate, nullptr, &X12Validator::Make);
        EXPECT_EQ(FailureOf([&] { validating.ReadToEnd(false); }),
                  "Validation was aborted due to critical parsing errors.");
        EXPECT_EQ(validating.GetErrors(), nullptr);
    }
}

// --- the driver on its own ------------------------------------------------------

namespace {

// Loop 2300 (trigger CLM, ordinal 11) holds loop 2400, whose trigger LX
// (ordinal 21) is numbered by LX01 from 1 in each occurrence of 2300.
InlineFormatSet Claims() {
    InlineFormatSet f;
    f.Segment(100, "CLM", 0, 0, {12}).Segment(101, "LX", 0, 0, {22}).Segment(102, "ZZ", 0, 0, {13});
    f.SeqC(101, "0,0");
    f.Element(300, "554", "X12_N0", 1, 6).Element(301, "1028", "X12_AN", 1, 38);
    f.Group(200, "2300", {11, 20}).Group(201, "2400", {21});
    f.Term(10, KindLoop, 200)
        .Term(11, KindSegment, 100, 10)
        .Term(12, KindElement, 301, 11)
        .Term(13, KindElement, 301, 11)
        .Term(20, KindLoop, 201, 10)
        .Term(21, KindSegment, 101, 20)
        .Term(22, KindElement, 300, 21);
    return f;
}

}  // namespace

// The numbers of LX restart with each CLM: the run collected under one CLM
// is checked when the next CLM arrives, and the last one at SE.
TEST(X12Validator, SequenceNumbersRestartWithTheOuterLoop) {
    auto f = Claims();
    const FSet& set = f.Set();
    X12Validator validator(Stars(), nullptr);
    const std::vector<std::pair<std::string, int32_t>> segments = {
        {"CLM*A", 11}, {"LX*1", 21}, {"LX*3", 21}, {"CLM*B", 11}, {"LX*1", 21}, {"LX*2", 21}, {"LX*2", 21}};
    for (const auto& [text, ordinal] : segments) validator.Validate(text, ordinal, set, std::nullopt);
    std::vector<std::pair<int, int>> found;
    for (const ErrorSet& e : validator.Result().Errors()) found.emplace_back(e.Index, e.Code);
    // The second CLM checked the first run; the second run waits for an SE.
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{3, 106}}));
}

// A run of wrong numbers is checked at once, when the outer loop comes
// again or at SE; it stops recording at the limit.
TEST(X12Validator, TheErrorLimitBoundsTheSequenceChecks) {
    auto f = Claims();
    const FSet& set = f.Set();
    for (const auto& [limit, expected] : std::vector<std::pair<int, std::vector<std::pair<int, int>>>>{
             {100, {{3, 106}, {4, 106}, {5, 106}}}, {1, {{3, 106}}}, {2, {{3, 106}, {4, 106}}}}) {
        ValidateOptions options;
        options.MaxErrors = limit;
        X12Validator validator(Stars(), &options);
        const std::vector<std::pair<std::string, int32_t>> segments = {
            {"CLM*A", 11}, {"LX*1", 21}, {"LX*3", 21}, {"LX*4", 21}, {"LX*5", 21}, {"CLM*B", 11}};
        for (const auto& [text, ordinal] : segments) validator.Validate(text, ordinal, set, std::nullopt);
        std::vector<std::pair<int, int>> found;
        for (const ErrorSet& e : validator.Result().Errors()) found.emplace_back(e.Index, e.Code);
        EXPECT_EQ(found, expected) << "limit " << limit;
    }
}

// Every segment handed in counts, a blank one too, so later positions stay
// those of the input; and one that is only line breaks is otherwise ignored.
TEST(X12Validator, BlankSegmentsCountAndAreIgnored) {
    auto f = Claims();
    X12Validator validator(Stars(), nullptr);
    validator.Validate("\r\n", 11, f.Set(), std::nullopt);
    validator.Validate("\nCLM\r", 11, f.Set(), std::nullopt);  // CLM01 is not mandatory here
    validator.Validate("LX*X", 21, f.Set(), std::nullopt);
    ASSERT_EQ(validator.Result().ErrorsCount(), 1);
    EXPECT_EQ(validator.Result().Errors()[0].Index, 3);
    EXPECT_EQ(validator.Result().Errors()[0].Code, 29);
}

// Resident bytes of the process now.
long ResidentBytes() {
    long size = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    if (statm) std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

// CLM with a value and n more elements.
std::string ManyElements(int n) {
    std::string text = "CLM*A";
    for (int i = 0; i < n; ++i) text += "*x";
    return text;
}

// A segment is cut into views of its elements, as many as it holds: one long
// value once cost a view per byte (16 bytes of memory per byte of text, kept
// by the validator), and a segment of separators alone must still count
// every element.
TEST(X12Validator, ElementsOfLongSegmentsAreCutAsMany) {
    auto f = Claims();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<int, int>> errors;  // (element index, code)
    } cases[] = {
        {"one long value", "CLM*" + std::string(8 << 20, 'A'), {{1, 15}}},
        {"separators only", "CLM" + std::string(100001, '*'), {{2, 13}}},
        {"many short elements", ManyElements(50000), {{2, 13}}},
        {"elements ending in the last word", "CLM*AB*C*D*E*F*G*H*I", {{2, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X12Validator validator(Stars(), nullptr);
        const long before = ResidentBytes();
        validator.Validate(c.text, 11, f.Set(), std::nullopt);
        // The error keeps the long value once; views per byte were 128 MB.
        EXPECT_LT(ResidentBytes() - before, 48l << 20);
        std::vector<std::pair<int, int>> found;
        for (const ErrorSet& e : validator.Result().Errors()) found.emplace_back(e.ElementIndex, e.Code);
        EXPECT_EQ(found, c.errors);
    }
}

TEST(X12Validator, AComponentNeedsAComponentSeparator) {
    InlineFormatSet f;
    f.Segment(100, "REF", 0, 0, {11}).Composite(500, "C040", {12}).Element(300, "128");
    f.Term(10, KindSegment, 100).Term(11, KindComposite, 500, 10).Term(12, KindElement, 300, 11);
    Separators separators = Stars();
    separators.ComponentDataElement.reset();
    X12Validator validator(separators, nullptr);
    // Even an empty composite.
    EXPECT_EQ(FailureOf([&] { validator.Validate("REF", 10, f.Set(), std::nullopt); }),
              "Value cannot be null. (Parameter 'ComponentDataElement')");
}

namespace {

// Everything an error records, in the result's order.
using Recorded = std::tuple<int, std::optional<std::string>, int, std::optional<std::string>, int, int, int,
                            std::string, std::optional<std::string>, std::optional<std::string>>;

std::vector<Recorded> RecordedErrors(const std::string& input, OperationMode mode) {
    ReadOptions read;
    read.ValidateOptions = Snip(4);
    X12Reader reader(input, FixtureClient(), mode, &read, &X12Validator::Make);
    reader.ReadToEnd(false);
    std::vector<Recorded> found;
    ValidationSet* result = reader.GetErrors();
    if (!result) return found;
    for (const ErrorSet& e : result->Errors())
        found.emplace_back(e.Index, e.Tag, e.ElementIndex, e.ETag, e.CompositeIndex, e.RepetitionIndex, e.Code,
                           e.Message, e.LoopId, e.Data);
    return found;
}

std::vector<std::string> Replaced(std::vector<std::string> segments, const std::string& from, const std::string& to) {
    for (std::string& segment : segments)
        for (std::size_t at = 0; (at = segment.find(from, at)) != std::string::npos; at += to.size())
            segment.replace(at, from.size(), to);
    return segments;
}

}  // namespace

// With a JSON writer the validator takes the elements the writer cut while
// writing a segment; without one it cuts them itself. Both must find the
// same elements: every error, with its positions and data, alike.
TEST(X12Validator, ElementsCutByTheWriterAreThoseTheValidatorCuts) {
    const auto po = PurchaseOrder();
    const auto asn = ShipNotice();
    auto secondInterchange = po;
    secondInterchange.insert(
        secondInterchange.end(),
        {"ISA|00|          |00|          |ZZ|SENDERID       |ZZ|RECEIVERID     |261217|0930|^|00501|"
         "000000002|0|T|>",
         "GS|PO|SENDERID|RECEIVERID|20261217|0930|2|X|004010", "ST|850|0001", "BEG|00|SA|PO-1001||20261215|X|Y",
         "REF|IA|V1234||PD>PROMO7^BM>X", "N1|ST||92|", "PO1|1|12|EA|3.50|PE|VP|WIDGET-A|UP|012345678901",
         "CTT|1|1X", "SE|7|0001", "GE|1|2", "IEA|1|000000002"});
    struct Case {
        const char* name;
        std::string input;
        bool clean = false;  // else the validator finds something to report
    } cases[] = {
        {"clean 850", Joined(po), true},
        {"clean 856", Joined(asn), true},
        {"elements past the template's last", Joined(With(po, 5, "REF*DP*038*X*Y*Z*W*V"))},
        {"empty fields", Joined(With(po, 8, "N1*ST***0042"))},
        {"empty fields only", Joined(With(po, 8, "N1****"))},
        {"a trailing separator", Joined(With(po, 10, "N4*SPRINGFIELD*IL*62701*US*"))},
        {"a trailing separator past the template", Joined(With(po, 7, "DTM*002*20261230*****"))},
        {"a tag alone", Joined(With(po, 15, "CTT"))},
        {"a tag and one separator", Joined(With(po, 15, "CTT*"))},
        {"values the JSON escapes", Joined(With(po, 9, "N3*\"100\" \\ HARBOR\x01 WAY*D\xC3\x89P\xF0\x9F\x98\x80T " + std::string(60, 'X')))},
        {"bad values", Joined(With(po, 13, "PO1*X*12*ZZ*3.5.0*PE*VP**UP*012345678901234567890123456789012345678901"))},
        {"a dropped repeat", Joined(With(With(po, 4, "BEG*00*SA*PO-1001**20261215*X"), 5, "BEG*00*XX*PO-2**2026"))},
        {"line breaks at both ends", [&] {
             std::string text;
             for (const std::string& segment : po) text += "\r\n" + segment + "\r\n~";
             return text;
         }()},
        {"HL segments with extra and empty elements",
         Joined(With(With(asn, 5, "HL*1**S*1*X*Y"), 13, "HL*2*1**"))},
        {"HL segments shorter than four elements", Joined(With(With(asn, 5, "HL*1"), 13, "HL*2*1*I"))},
        {"a second interchange with other separators", Joined(secondInterchange)},
        {"separators of more than one byte", Joined(Replaced(With(po, 5, "REF*DP*038*X*Y"), "*", "\xC2\xA7"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cutHere = RecordedErrors(c.input, OperationMode::Validate);
        const auto handed = RecordedErrors(c.input, OperationMode::Json | OperationMode::Validate);
        EXPECT_EQ(handed, cutHere);
        EXPECT_EQ(cutHere.empty(), c.clean);
    }
}
