/*
 * Builds interchange, group and transaction set records from raw segment text and checks what they
 * keep, which headers are refused and which error codes come out. Envelope supplies the built-in
 * segment templates, while a ValidationSet takes segments in arrival order, holds the open
 * structure and collects errors. Adding a segment checks its place in that order; the
 * ValidateHeader, ValidateTrailer and Validate calls that follow judge element values, control
 * numbers and counts. Segments are added at 0-based positions and errors are read back 1-based, so
 * a record added at 5 reports at 6.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "InlineFormatSet.h"
#include "formats/FSet.h"
#include "validation/ValidationSet.h"

using namespace Rov::Uridodu;
using Testing::FailureOf;
using Testing::SegmentOfElements;
using Testing::Stars;

namespace {


// The built-in envelope segments.
struct Envelope {
    // Owns the format set that Of looks its segments up in, so each test keeps its Envelope alive
    // for as long as it uses the references.
    std::unique_ptr<FSet> set = FSet::CreateInstance("X12");
    // Two lookups: the ordinal finds a term, and the term's id finds the segment template.
    const Segment& Of(int32_t ordinal) const { return set->GetSegment(set->GetTerm(ordinal).Id); }
    const Segment& Isa() const { return Of(1); }
    const Segment& Gs() const { return Of(26); }
    const Segment& Ge() const { return Of(36); }
    const Segment& Iea() const { return Of(40); }
};

// Three elements, so that an ST's version can be read; a test that wants none builds a two-element
// template instead.
const Segment kSt = SegmentOfElements("ST", 3);
const Segment kSe = SegmentOfElements("SE", 2);

// The valid baseline: ISA with its 16 elements and no segment terminator. Fixed-width elements
// keep their padding, since a shortened one is an error in itself.
constexpr const char* kIsa =
    "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *240101*1200*^*00501*000000001*0*P*:";

// The ISA with the elements at the given positions replaced.
std::string IsaWith(const std::vector<std::pair<int, std::string>>& changes) {
    // parts[0] is the tag "ISA", so parts[n] is element n and a change's position can be used as
    // the index directly.
    std::vector<std::string> parts;
    std::string text = kIsa;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('*', start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    // The loop takes only pieces that end at a star; ISA16 follows the last star and is added
    // here.
    parts.push_back(text.substr(start));
    // The index is not checked, so positions must lie in 0 to 16. A value may have another length
    // than the one it replaces, which is how wrong widths are made.
    for (const auto& [position, value] : changes) parts[static_cast<std::size_t>(position)] = value;
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += "*" + parts[i];
    return out;
}

// (1-based index, code) of every error, in order.
using Found = std::vector<std::pair<int, int>>;
// Keeps the order of recording, so a comparison also fails on a swapped, doubled or extra error.
Found FoundIn(ValidationSet& result) {
    Found found;
    for (const auto& e : result.Errors()) found.emplace_back(e.Index, e.Code);
    return found;
}
// For header checks, where the errors all lie on one ISA and the index tells nothing more.
std::vector<int> CodesIn(ValidationSet& result) {
    std::vector<int> codes;
    for (const auto& e : result.Errors()) codes.push_back(e.Code);
    return codes;
}

}  // namespace

// --- the header and trailer record -------------------------------------------

TEST(ErrorItem, KeepsTheTemplatesElementPositionsInATextOfItsOwn) {
    // Five elements against a template of three: the last two must not be kept.
    std::string segment = "ST*850*0001*005010X220A1*EXTRA*MORE";
    ErrorItem item(4, segment, kSt, Stars());
    // Overwritten at the same length, so a record that had only kept a view of the caller's text
    // would now read '#'.
    segment.assign(segment.size(), '#');  // the reader reuses its buffer
    // Moving and then copying shows that the positions still fit the text the new object holds.
    const ErrorItem moved = std::move(item);
    const ErrorItem copy = moved;
    EXPECT_EQ(copy.Index(), 4);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Data(1), "850");
    EXPECT_EQ(copy.Data(2), "0001");
    EXPECT_EQ(copy.Data(3), "005010X220A1");
    EXPECT_EQ(copy.Data(4), "");  // past the template: dropped
    // Position 0 is the tag's place and reads as empty, as a position past the end does.
    EXPECT_EQ(copy.Data(0), "");

    const ErrorItem shortItem(7, "ST*850", kSt, Stars());
    // Count is the template's number of elements, not the segment's; the elements that did not
    // arrive read as empty.
    EXPECT_EQ(shortItem.Count(), 3);
    EXPECT_EQ(shortItem.Data(1), "850");
    EXPECT_EQ(shortItem.Data(2), "");
    EXPECT_EQ(shortItem.Data(3), "");

    Separators wide = Stars();
    // Elements must be cut by the delimiter's byte length: the "2" starts at byte 4, and stepping
    // one byte past the delimiter's start would leave half of it in front.
    wide.DataElement = U'\u00A7';  // a delimiter of two UTF-8 bytes
    const ErrorItem wideItem(0, "SE\u00A72\u00A70001", kSe, wide);
    EXPECT_EQ(wideItem.Data(1), "2");
    EXPECT_EQ(wideItem.Data(2), "0001");
}

TEST(MessageErrorContext, NamesTheTransactionSetFromItsSt) {
    const MessageErrorContext message(3, "ST*850*0001*005010", kSt, Stars(), "850_005010ASCX12");
    EXPECT_EQ(message.Name(), "850");
    EXPECT_EQ(message.ControlNumber(), "0001");
    EXPECT_EQ(message.Version(), std::optional<std::string_view>("005010"));
    // The id is the one passed in; it is not derived from the ST.
    EXPECT_EQ(message.Id(), "850_005010ASCX12");
    EXPECT_FALSE(message.HasParsingErrors());
    EXPECT_FALSE(message.Trailer().has_value());

    // The segment still carries 005010, but the template has no third element to hold it, so there
    // is no version.
    const MessageErrorContext twoElements(3, "ST*850*0001*005010", SegmentOfElements("ST", 2), Stars(), "id");
    EXPECT_FALSE(twoElements.Version().has_value());
}

TEST(ControlRecords, RefuseHeadersWithoutTheirKeyValues) {
    const Envelope envelope;
    struct Case {
        const char* segment;
        const char* failure;
    };
    // An empty GS08 and a GS that ends before it are refused alike. FailureOf gives "(no failure)"
    // when the call goes through.
    const Case groups[] = {
        {"GS*PO*S*R*20240101*1200*1*X*", "No version found in GS."},
        {"GS*PO*S*R*20240101*1200*1", "No version found in GS."},
        {"GS*PO*S*R*20240101*1200*1*X*004010", "(no failure)"},
    };
    for (const auto& c : groups) {
        // A fresh set with an open interchange for each case: a GS without one would be refused
        // for its place, before its values matter.
        ValidationSet result;
        ASSERT_TRUE(result.AddEnvelope(0, kIsa, envelope.Isa(), Stars()));
        EXPECT_EQ(FailureOf([&] { result.AddGroup(1, c.segment, envelope.Gs(), Stars()); }), c.failure)
            << c.segment;
    }
    const Case messages[] = {
        {"ST*850*", "No control number found in ST."},
        {"ST**", "No control number found in ST."},  // the control number is asked for first
        {"ST**0001", "No message ID found in ST."},
        {"ST*850*0001", "(no failure)"},
    };
    for (const auto& c : messages) {
        ValidationSet result;
        ASSERT_TRUE(result.AddEnvelope(0, kIsa, envelope.Isa(), Stars()));
        ASSERT_TRUE(result.AddGroup(1, "GS*PO*S*R*20240101*1200*1*X*004010", envelope.Gs(), Stars()));
        EXPECT_EQ(FailureOf([&] { result.AddMessage(2, c.segment, kSt, Stars(), "id"); }), c.failure) << c.segment;
    }
}

// A header lacking a key value fails by its failure text, unlike one out of place, which returns
// false and records an error. Neither kind may leave a half-made record behind.
TEST(ControlRecords, ARefusedHeaderLeavesTheOpenStructureAsItWas) {
    const Envelope envelope;
    ValidationSet result;
    ASSERT_TRUE(result.AddEnvelope(0, kIsa, envelope.Isa(), Stars()));
    EXPECT_NE(FailureOf([&] { result.AddGroup(1, "GS*PO", envelope.Gs(), Stars()); }), "(no failure)");
    // Had the refused GS been kept as the open group, the next GS would be refused with 424.
    EXPECT_TRUE(result.Envelopes()[0].Groups().empty());
    // No group was opened, so a good GS is taken and an ST lands in it.
    EXPECT_TRUE(result.AddGroup(2, "GS*PO*S*R*20240101*1200*1*X*004010", envelope.Gs(), Stars()));
    EXPECT_NE(FailureOf([&] { result.AddMessage(3, "ST*850", kSt, Stars(), "id"); }), "(no failure)");
    EXPECT_TRUE(result.AddMessage(4, "ST*850*0001", kSt, Stars(), "id"));
    EXPECT_EQ(result.Envelopes()[0].Groups()[0].Messages().size(), 1u);
    // The two failures above are not recorded as errors.
    EXPECT_EQ(result.ErrorsCount(), 0);
}

// --- open and close -----------------------------------------------------------

namespace {

// The records as letters: I ISA, G GS, S ST, and the lower case for each
// trailer attached.
std::string Shape(const ValidationSet& result) {
    // Letters follow the structure, not the arrival: a trailer is written after the records its
    // header holds, and a refused segment leaves no letter.
    std::string shape;
    for (const auto& e : result.Envelopes()) {
        shape += 'I';
        for (const auto& g : e.Groups()) {
            shape += 'G';
            for (const auto& m : g.Messages()) shape += m.Trailer() ? "Ss" : "S";
            if (g.Trailer()) shape += 'g';
        }
        if (e.Trailer()) shape += 'i';
    }
    return shape;
}

}  // namespace

TEST(ControlRecords, OpenAndCloseFollowTheEnvelopeSegments) {
    struct Case {
        const char* segments;  // one letter per segment, as Shape writes them
        const char* accepted;  // 1 accepted, 0 refused
        Found errors;
        const char* shape;
    };
    // An error's index is the letter's place counted from 1: in IGSSsgi the second S is the fourth
    // letter, hence {4, 202}. A set still open is looked at before a missing group, so the last S
    // of IGSgS gets 202, while the S of IS, with no set open, gets 213.
    const Case cases[] = {
        {"IGSsgi", "111111", {}, "IGSsgi"},
        {"IGSsSsgi", "11111111", {}, "IGSsSsgi"},
        {"IGSsgGSsgi", "1111111111", {}, "IGSsgGSsgi"},
        // A second ISA before the IEA opens nothing; the IEA closes the first.
        {"IGSsgIi", "1111101", {{6, 422}}, "IGSsgi"},
        {"i", "0", {{1, 422}}, ""},
        {"IiI", "111", {}, "IiI"},
        {"G", "0", {{1, 424}}, ""},
        {"IGG", "110", {{3, 424}}, "IG"},
        {"Ig", "10", {{2, 424}}, "I"},
        // A missing SE: the next ST is refused, the SE closes the old set.
        {"IGSSsgi", "1110111", {{4, 202}}, "IGSsgi"},
        {"IS", "10", {{2, 213}}, "I"},
        {"IGs", "110", {{3, 206}}, "IG"},
        // The group closed under an open set: its SE finds no group.
        {"IGSgs", "11110", {{5, 213}}, "IGSg"},
        {"IGSgS", "11110", {{5, 202}}, "IGSg"},
        // A group left open by a missing GE outlives its interchange and
        // takes the next interchange's transaction sets.
        {"IGiIGSsgi", "111101111", {{5, 424}}, "IGSsgiIi"},
    };
    const Envelope envelope;
    for (const auto& c : cases) {
        ValidationSet result;
        std::string accepted;
        const std::string segments = c.segments;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto at = static_cast<int32_t>(i);
            bool ok = false;
            // The trailers carry fixed counts that often do not fit: IGSsSsgi closes two sets with
            // GE*1 and expects no error, because adding a trailer checks its place and leaves the
            // counts to validation.
            switch (segments[i]) {
            case 'I': ok = result.AddEnvelope(at, kIsa, envelope.Isa(), Stars()); break;
            case 'i': ok = result.AddEnvelopeTrailer(at, "IEA*1*000000001", envelope.Iea(), Stars()); break;
            case 'G': ok = result.AddGroup(at, "GS*PO*S*R*20240101*1200*1*X*004010", envelope.Gs(), Stars()); break;
            case 'g': ok = result.AddGroupTrailer(at, "GE*1*1", envelope.Ge(), Stars()); break;
            case 'S': ok = result.AddMessage(at, "ST*850*0001", kSt, Stars(), "850_004010ASCX12"); break;
            case 's': ok = result.AddMessageTrailer(at, "SE*2*0001", kSe, Stars()); break;
            }
            accepted += ok ? '1' : '0';
        }
        EXPECT_EQ(accepted, c.accepted) << c.segments;
        EXPECT_EQ(FoundIn(result), c.errors) << c.segments;
        EXPECT_EQ(Shape(result), c.shape) << c.segments;
    }
}

// The ST at 4 is refused because the set opened at 2 has no SE yet, so set "b" is never recorded
// and the SE at 6 goes to set "a".
TEST(ControlRecords, AnSeAfterAMissingOneClosesTheOldSetWhereverItStands) {
    const Envelope envelope;
    ValidationSet result;
    result.AddEnvelope(0, kIsa, envelope.Isa(), Stars());
    result.AddGroup(1, "GS*PO*S*R*20240101*1200*1*X*004010", envelope.Gs(), Stars());
    result.AddMessage(2, "ST*850*0001", kSt, Stars(), "a");
    result.AddMessage(4, "ST*850*0002", kSt, Stars(), "b");
    ASSERT_TRUE(result.AddMessageTrailer(6, "SE*5*0001", kSe, Stars()));
    const auto messages = result.Envelopes()[0].Groups()[0].Messages();
    ASSERT_EQ(messages.size(), 1u);
    // A record's Index is the position it was added at, 0-based, without the one that errors add.
    EXPECT_EQ(messages[0].Header().Index(), 2);
    EXPECT_EQ(messages[0].Trailer()->Index(), 6);
    EXPECT_EQ(messages[0].Id(), "a");
}

// --- interchange header -------------------------------------------------------

TEST(EnvelopeErrorContext, ChecksEachIsaElement) {
    struct Case {
        std::vector<std::pair<int, std::string>> changes;
        std::vector<int> codes;
    };
    // Codes come in the order of the checks. ISA12 also decides what ISA11 must be, even when the
    // version is refused: with "U", 00700 counts as a later version and gives 403 and 416, while
    // 00100 counts as an earlier one and gives 403 alone. "UU" fails two checks and gives 416
    // twice. "24O101" has the right length but a letter O among its digits.
    const Case cases[] = {
        {{}, {}},
        {{{1, "01"}}, {}},
        {{{1, "1"}}, {410}},
        {{{1, "09"}}, {410}},
        {{{2, "ABC"}}, {411}},
        {{{2, ""}}, {411}},
        {{{3, "01"}}, {}},
        {{{3, "02"}}, {412}},
        {{{4, "123456789"}}, {413}},
        {{{5, "zz"}}, {}},  // qualifiers match whatever their case
        {{{5, "Sn"}}, {}},
        {{{5, "05"}}, {405}},
        {{{5, "06"}}, {405}},
        {{{5, ""}}, {405}},
        {{{5, "01,ZZ"}}, {405}},  // a run of two codes is no code
        {{{6, "SENDER"}}, {406}},
        {{{7, "06"}}, {407}},
        {{{7, "nr"}}, {}},
        {{{8, ""}}, {408}},
        {{{9, "24O101"}}, {414}},
        {{{9, "20240101"}}, {414}},
        {{{10, "12:0"}}, {415}},
        {{{10, "120"}}, {415}},
        // Up to 00401 ISA11 must be "U"; later versions hold the repetition
        // separator there instead.
        {{{11, "U"}, {12, "00401"}}, {}},
        {{{11, "U"}, {12, "00501"}}, {416}},
        {{{11, "^"}, {12, "00401"}}, {416}},
        {{{11, "^"}, {12, "00501"}}, {}},
        {{{11, ""}, {12, "00501"}}, {416}},
        {{{11, "UU"}, {12, "00401"}}, {416, 416}},
        {{{11, "U"}, {12, "0040A"}}, {403, 417}},
        {{{11, "^"}, {12, "00700"}}, {403}},
        {{{11, "U"}, {12, "00700"}}, {403, 416}},
        {{{11, "U"}, {12, "00100"}}, {403}},
        {{{13, "12345678"}}, {418}},
        {{{14, "1"}}, {}},
        {{{14, "7"}}, {}},
        {{{14, "A"}}, {419}},
        {{{14, ""}}, {419}},
        {{{14, "01"}}, {419}},
        {{{15, "t"}}, {}},
        {{{15, "X"}}, {420}},
        {{{16, ""}}, {427}},
        {{{16, "::"}}, {427}},
    };
    const Envelope envelope;
    for (const auto& c : cases) {
        const std::string isa = IsaWith(c.changes);
        ValidationSet result;
        // The record is built directly, without a ValidationSet around it, so the result holds
        // nothing but the header checks' errors.
        EnvelopeErrorContext record(5, isa, envelope.Isa(), Stars());
        record.ValidateHeader(result);
        EXPECT_EQ(CodesIn(result), c.codes) << isa;
        for (const auto& e : result.Errors()) EXPECT_EQ(e.Index, 6) << isa;
    }
}

TEST(EnvelopeErrorContext, MissingIsaElementsAreCheckedAsEmpty) {
    const Envelope envelope;
    const std::string full = kIsa;
    ValidationSet result;
    // Cuts at the last star, which removes ISA16 together with its delimiter; the outcome is the
    // same 427 as for an empty ISA16.
    EnvelopeErrorContext noSixteenth(0, full.substr(0, full.rfind('*')), envelope.Isa(), Stars());
    noSixteenth.ValidateHeader(result);
    EXPECT_EQ(CodesIn(result), std::vector<int>({427}));

    ValidationSet shortResult;
    // ISA01 to ISA03 are right, so the first code belongs to ISA04.
    EnvelopeErrorContext shortIsa(0, "ISA*00*          *00", envelope.Isa(), Stars());
    shortIsa.ValidateHeader(shortResult);
    // In element order from ISA04 on, not in numeric order. An empty ISA12 gives two codes, 403
    // and 417; each other missing element gives one.
    EXPECT_EQ(CodesIn(shortResult),
              std::vector<int>({413, 405, 406, 407, 408, 414, 415, 416, 403, 417, 418, 419, 420, 427}));
}

TEST(EnvelopeErrorContext, KeepsIsa14AsTheTa1RequestOnceValidated) {
    const Envelope envelope;
    const std::string isa = IsaWith({{14, "A"}});
    EnvelopeErrorContext record(0, isa, envelope.Isa(), Stars());
    EXPECT_EQ(record.ControlNumber(), "000000001");
    // The control number can be read from construction on, but the TA1 request is set by
    // ValidateHeader.
    EXPECT_FALSE(record.Ta1().has_value());
    ValidationSet result;
    record.ValidateHeader(result);
    // The value is kept even though the same call reports it with 419.
    EXPECT_EQ(record.Ta1(), std::optional<std::string_view>("A"));
    EXPECT_EQ(CodesIn(result), std::vector<int>({419}));
}

// --- trailers -----------------------------------------------------------------

TEST(EnvelopeErrorContext, ChecksTheIeaAgainstTheIsaAndItsGroups) {
    struct Case {
        const char* isa13;
        const char* iea;  // null: none arrived
        int groups;
        Found errors;     // the ISA is at 1, the IEA at 9
    };
    // An empty ISA13 is reported before the IEA is looked at, and an empty or missing IEA02 counts
    // as no IEA: both go to the ISA. A wrong number does not stop the count check, hence 401 and
    // 421 together. The count may have spaces around it or a plus sign; 99999999999 does not fit
    // 32 bits and must not wrap into a match.
    const Case cases[] = {
        {"000000001", "IEA*1*000000001", 1, {}},
        {"000000001", "IEA* 2 *000000001", 2, {}},
        {"000000001", "IEA*+1*000000001", 1, {}},
        {"000000001", nullptr, 1, {{1, 423}}},
        {"", "IEA*1*", 1, {{1, 422}}},
        {"000000001", "IEA*1*", 1, {{1, 423}}},
        {"000000001", "IEA*1", 1, {{1, 423}}},
        {"000000001", "IEA*1*000000002", 1, {{9, 401}}},
        {"000000001", "IEA*2*000000002", 1, {{9, 401}, {9, 421}}},
        {"000000001", "IEA**000000001", 1, {{9, 421}}},
        {"000000001", "IEA*one*000000001", 1, {{9, 421}}},
        {"000000001", "IEA*2*000000001", 1, {{9, 421}}},
        {"000000001", "IEA*99999999999*000000001", 1, {{9, 421}}},
        // An interchange without groups (one carrying only TA1 segments) is
        // right when it says so.
        {"000000001", "IEA*0*000000001", 0, {}},
        {"000000001", "IEA*1*000000001", 0, {{9, 421}}},
    };
    const Envelope envelope;
    for (const auto& c : cases) {
        ValidationSet result;
        result.AddEnvelope(0, IsaWith({{13, c.isa13}}), envelope.Isa(), Stars());
        for (int g = 0; g < c.groups; ++g) {
            // Two groups take positions 1, 2 and 4, 5, which leaves 8 free for the IEA.
            const auto at = 1 + 3 * g;
            result.AddGroup(at, "GS*PO*S*R*20240101*1200*1*X*004010", envelope.Gs(), Stars());
            // GE*0 would be an error of the group itself, but it does not show here, because the
            // envelope's ValidateTrailer looks at its own trailer alone.
            result.AddGroupTrailer(at + 1, "GE*0*1", envelope.Ge(), Stars());
        }
        if (c.iea) result.AddEnvelopeTrailer(8, c.iea, envelope.Iea(), Stars());
        // A separate set, so that anything recorded while building the structure stays out of the
        // comparison.
        ValidationSet checks;
        result.Envelopes()[0].ValidateTrailer(checks);
        EXPECT_EQ(FoundIn(checks), c.errors) << (c.iea ? c.iea : "(no IEA)") << " groups " << c.groups;
    }
}

TEST(GroupErrorContext, ChecksTheGeAgainstTheGsAndItsTransactionSets) {
    struct Case {
        const char* gs06;
        const char* ge;  // null: none arrived
        int messages;
        Found errors;    // the GS is at 2, the GE at 9
    };
    // An empty GS06 gives 301 and a missing GE or GE02 gives 303, both at the GS; a wrong number
    // or count is reported at the GE, and both can come together.
    const Case cases[] = {
        {"7", "GE*1*7", 1, {}},
        {"7", "GE* 2*7", 2, {}},
        {"7", nullptr, 1, {{2, 303}}},
        {"", "GE*1*7", 1, {{2, 301}}},
        {"7", "GE*1", 1, {{2, 303}}},
        {"7", "GE*1*8", 1, {{9, 304}}},
        {"7", "GE*3*8", 1, {{9, 304}, {9, 305}}},
        {"7", "GE**7", 1, {{9, 305}}},
        {"7", "GE*x*7", 1, {{9, 305}}},
        {"7", "GE*1*7", 2, {{9, 305}}},
        // A group without transaction sets is no functional group.
        {"7", "GE*0*7", 0, {{9, 305}}},
    };
    const Envelope envelope;
    for (const auto& c : cases) {
        ValidationSet result;
        result.AddEnvelope(0, kIsa, envelope.Isa(), Stars());
        result.AddGroup(1, std::string("GS*PO*S*R*20240101*1200*") + c.gs06 + "*X*004010", envelope.Gs(), Stars());
        for (int m = 0; m < c.messages; ++m) {
            result.AddMessage(2 + 2 * m, "ST*850*0001", kSt, Stars(), "id");
            // The SE follows its ST directly, so a count of 2 is right and the set adds no error
            // of its own when the group is validated below.
            result.AddMessageTrailer(3 + 2 * m, "SE*2*0001", kSe, Stars());
        }
        if (c.ge) result.AddGroupTrailer(8, c.ge, envelope.Ge(), Stars());
        const GroupErrorContext& group = result.Envelopes()[0].Groups()[0];
        std::vector<std::pair<int, int>> found;
        // This ValidateTrailer returns its errors instead of recording them in a set, so they are
        // gathered here by hand.
        for (const auto& e : group.ValidateTrailer()) found.emplace_back(e.Index, e.Code);
        EXPECT_EQ(found, c.errors) << (c.ge ? c.ge : "(no GE)") << " sets " << c.messages;
        // Asking again gives the same and records nothing.
        EXPECT_EQ(group.ValidateTrailer().size(), c.errors.size());
        EXPECT_EQ(result.ErrorsCount(), 0);
        // Validate does record, and into the set that holds the group; as that set had no errors,
        // it must now hold exactly the expected ones.
        group.Validate(result);
        EXPECT_EQ(FoundIn(result), c.errors);
    }
}

TEST(MessageErrorContext, ChecksTheSeAgainstTheSt) {
    struct Case {
        const char* se;  // null: none arrived
        int sePosition;
        Found errors;    // the ST is at 3
    };
    // The count includes the ST and the SE: with the ST at position 2 and the SE at 5 it is 5 - 2
    // + 1 = 4. An SE without a control number, or not placed after its ST, is reported at the ST
    // as if the set had not been closed.
    const Case cases[] = {
        {"SE*4*0001", 5, {}},
        {"SE* 4 *0001", 5, {}},
        {"SE*2*0001", 3, {}},
        {nullptr, 0, {}},  // a missing SE is the envelope checks' to report
        {"SE*3*0001", 5, {{6, 204}}},
        {"SE*5*0001", 5, {{6, 204}}},
        {"SE**0001", 5, {{6, 204}}},
        {"SE*four*0001", 5, {{6, 204}}},
        {"SE*4*", 5, {{3, 202}}},
        {"SE*4", 5, {{3, 202}}},
        {"SE*1*0001", 2, {{3, 202}}},  // not after its ST
        {"SE*4*0002", 5, {{6, 203}}},
        {"SE*9*0002", 5, {{6, 203}}},  // a mismatch ends the checks: no 204
    };
    for (const auto& c : cases) {
        MessageErrorContext message(2, "ST*850*0001", kSt, Stars(), "id");
        // AddTrailer takes the SE at whatever position it is given, even the ST's own; it is
        // Validate that judges it.
        if (c.se) message.AddTrailer(c.sePosition, c.se, kSe, Stars());
        ValidationSet result;
        message.Validate(result);
        EXPECT_EQ(FoundIn(result), c.errors) << (c.se ? c.se : "(no SE)");
    }
}

// The record keeps where its first elements end; every position must read
// as a plain cut of the segment reads it, whatever the segment's shape.
TEST(ErrorItem, ReadsEveryPositionAsAPlainCutDoes) {
    struct Case {
        const char* segment;
        int elements;        // of the template segment
        char32_t delimiter;  // the data element separator
    };
    // Covers empty elements in the middle and at the end, a tag alone, an empty segment, segments
    // shorter and longer than their template, and up to 16 elements for positions beyond the first
    // few.
    const Case cases[] = {
        {"ST*850*0001", 3, U'*'},
        {"ST*850*0001*005010", 3, U'*'},
        {"ST**0001*", 3, U'*'},
        {"ST***", 3, U'*'},
        {"ST", 3, U'*'},
        {"", 2, U'*'},
        {"SE*12*0001*", 2, U'*'},
        {"GS*PO*S*R*20240101*1200*1*X*004010*EXTRA", 8, U'*'},
        {"GS*PO**R**1200*1**004010", 8, U'*'},
        {"GS*PO*S", 8, U'*'},
        {"ST\u00A7850\u00A70001\u00A7005010", 3, U'\u00A7'},
        {"GS\u00A7PO\u00A7\u00A7R\u00A720240101\u00A71200\u00A71\u00A7X\u00A7004010", 8, U'\u00A7'},
        {"ISA*00*          *00*          *ZZ*SENDER*ZZ*RECEIVER*240101*1200*^*00501*000000001*0*P*:", 16, U'*'},
    };
    for (const auto& c : cases) {
        Separators separators = Stars();
        separators.DataElement = c.delimiter;
        // The same delimiter as UTF-8 text, one byte or two, for the plain cut to step over.
        const std::string delimiter = c.delimiter == U'*' ? "*" : "\u00A7";
        std::vector<std::string> pieces;  // the tag, then the elements
        const std::string text = c.segment;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + delimiter.size())
            pieces.push_back(text.substr(start, at - start));
        // Adds the piece after the last delimiter, so there is at least one piece, even for an
        // empty segment.
        pieces.push_back(text.substr(start));

        // The template's tag differs from the segment's on purpose: reading positions depends on
        // the element count alone.
        const ErrorItem item(0, c.segment, SegmentOfElements("XX", c.elements), separators);
        // Runs from the tag's place to two past the template, to cover both ends.
        for (int position = 0; position <= c.elements + 2; ++position) {
            // A position is kept when both the template and the segment have it.
            // "ST*850*0001*005010" with three elements keeps 1 to 3 and reads 4 as empty;
            // "GS*PO*S" with eight keeps 1 and 2. The last condition also keeps the index into
            // pieces in range.
            const bool kept = position >= 1 && position <= c.elements && static_cast<std::size_t>(position) < pieces.size();
            const std::string expected = kept ? pieces[static_cast<std::size_t>(position)] : "";
            EXPECT_EQ(item.Data(position), expected) << c.segment << " at " << position;
        }
    }
}

// Sets of one group share their template id's text while it stays the same;
// a set with another id keeps its own.
TEST(GroupErrorContext, EachSetKeepsTheIdItWasRecordedWith) {
    const Envelope envelope;
    GroupErrorContext group(1, "GS*PO*S*R*20240101*1200*1*X*004010", envelope.Gs(), Stars());
    // A repeat, a change, a return to the first id, and "8", which is a mere prefix of the others
    // and must not be taken for the same text.
    const std::vector<std::string> ids = {"850_004010", "850_004010", "855_004010", "850_004010", "8"};
    int32_t position = 2;
    for (const auto& id : ids) {
        std::string moving = id;  // the caller's text does not outlive the call
        // No SE comes between the sets: a group asked directly takes an ST while another set is
        // open, which a ValidationSet refuses.
        group.AddMessage(position, "ST*850*0001", kSt, Stars(), moving);
        moving.assign(moving.size(), '#');
        position += 2;
    }
    ASSERT_EQ(group.Messages().size(), ids.size());
    // Read after the last set was added, so a later id that replaced the shared text under earlier
    // sets would show.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(group.Messages()[i].Id(), ids[i]) << i;
}
