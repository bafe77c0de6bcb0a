// Checks the shared format-set fixtures against what the library expects of
// a format-set document, so a change to the generator cannot quietly break
// every test that uses them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "formats/FSet.h"
#include "formats/FSetContext.h"
#include "formats/SegmentHelper.h"

using namespace Rov::Uridodu;

namespace {

// Opened in binary mode so line ends arrive as stored. A missing file records a failure and yields
// empty text, since ASSERT cannot be used in a function that returns a value.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// May return null after recording the failure, so callers assert on the result before using it.
std::unique_ptr<FSet> ReadFixture(const std::string& name) {
    // The view points into a temporary string that lives only until this statement ends.
    auto set = FSetContext::Default().Read(std::string_view(ReadData(name)));
    EXPECT_TRUE(set) << name;
    return set;
}

// The number after the first "_" of a name, as the JSON-to-X12 writer reads it.
int32_t PositionOf(const std::string& name) {
    const size_t underscore = name.find('_');
    // Gives -1 with no underscore, or with one at the very start or end. "AAA_1" gives 1; text
    // after the underscore that does not begin with a number makes std::stoi throw.
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size()) return -1;
    return std::stoi(name.substr(underscore + 1));
}

// The text before the first underscore, or the whole name when there is none or it comes first.
std::string TagPart(const std::string& name) {
    const size_t underscore = name.find('_');
    return underscore == std::string::npos || underscore == 0 ? name : name.substr(0, underscore);
}

class FormatFixture : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Walks the terms one by one, then the member lists, the message and the rules. Lookups that throw
// on a missing entry double as checks that each id resolves.
TEST_P(FormatFixture, KeepsTheTemplateInvariants) {
    auto set = ReadFixture(GetParam());
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Terms && set->Segments && set->Groups && set->Elements && set->Composites && set->Messages);
    const auto envelope = FSet::CreateInstance("X12");

    // Collected during the walk to show afterwards that OrdinalIndex lies above every ordinal in
    // use.
    int32_t highest = 0;
    for (const auto& [ordinal, term] : *set->Terms) {
        SCOPED_TRACE(ordinal);
        EXPECT_EQ(term.O, ordinal);
        EXPECT_GE(ordinal, envelope->OrdinalIndex);  // clear of the envelope's ordinals
        highest = std::max(highest, ordinal);
        ASSERT_TRUE(term.D.has_value());
        const std::string& name = *term.D;
        const Term& parent = set->GetParentTerm(term);
        // L is the nesting depth: 0 at the top level, otherwise one more than the parent's. For a
        // PId of 0 the parent is a blank term, so its L is not used.
        EXPECT_EQ(term.L, term.PId > 0 ? parent.L + 1 : 0);
        switch (term.T) {
        case KindSegment: {
            const Segment& segment = set->GetSegment(term.Id);
            ASSERT_TRUE(segment.Tag);
            EXPECT_EQ(TagPart(name), *segment.Tag);  // a segment name starts with its tag
            // Tags have at most three characters while loop and group names need four or more
            // before the underscore, so the length alone tells them apart.
            EXPECT_LE(segment.Tag->size(), 3u);
            EXPECT_FALSE(envelope->Segments->Contains(term.Id));
            // Zero means the segment has no such code list; a nonzero id must lead to a list with
            // text.
            for (int32_t list : {segment.FC, segment.SC}) {
                if (list != 0) {
                    EXPECT_FALSE(set->GetCodeSet(list).empty());
                }
            }
            break;
        }
        case KindLoop:
        case KindAllGroup:
            EXPECT_GE(TagPart(name).size(), 4u);  // never mistaken for a segment
            EXPECT_NO_THROW(set->GetLoop(term.Id));
            if (term.T == KindLoop) {
                // A loop is recognised by its first segment, so it may not open with another loop
                // or group. GetLoop throws on an empty group, so index 0 exists.
                EXPECT_EQ(set->GetTerm((*set->GetLoop(term.Id).S)[0]).T, KindSegment);
            }
            break;
        case KindElement:
            EXPECT_EQ(PositionOf(name), term.P);
            // PositionOf stops at the first underscore, so a second one would make it read the
            // wrong part.
            EXPECT_EQ(std::count(name.begin(), name.end(), '_'), 1);
            EXPECT_NO_THROW(set->GetElement(term.Id));
            // Ids must not overlap the envelope's either, or one id would stand for two
            // definitions.
            EXPECT_FALSE(envelope->Elements->Contains(term.Id));
            break;
        case KindComposite:
            EXPECT_EQ(PositionOf(name), term.P);
            EXPECT_NO_THROW(set->GetComposite(term.Id));
            break;
        default:
            ADD_FAILURE() << "kind " << term.T;
        }
    }
    EXPECT_GT(set->OrdinalIndex, highest);

    // Every member list names terms whose parent is the owner.
    auto checkMembers = [&](const OrdinalList& members, int32_t owner) {
        // A failed ASSERT leaves only this lambda; the test itself goes on with the next owner.
        ASSERT_TRUE(members);
        int32_t position = 0;
        for (int32_t member : *members) {
            EXPECT_EQ(set->GetTerm(member).PId, owner) << member;
            // Positions must follow the list order from 1 without gaps, so inserting a member
            // means renumbering those after it.
            EXPECT_EQ(set->GetTerm(member).P, ++position) << member;
        }
    };
    for (const auto& [ordinal, term] : *set->Terms) {
        if (term.T == KindSegment) checkMembers(set->GetSegment(term.Id).S, ordinal);
        if (term.T == KindComposite) checkMembers(set->GetComposite(term.Id).S, ordinal);
        if (term.T == KindLoop || term.T == KindAllGroup) checkMembers(set->GetLoop(term.Id).S, ordinal);
    }

    // One transaction set: ST first, SE last, all at the top level.
    ASSERT_EQ(set->Messages->size(), 1u);
    const Message& message = set->Messages->begin()->second;
    ASSERT_TRUE(message.S && message.S->size() >= 2);
    EXPECT_EQ(set->GetSegment(set->GetTerm(message.S->front()).Id).Tag, "ST");
    EXPECT_EQ(set->GetSegment(set->GetTerm(message.S->back()).Id).Tag, "SE");
    // Top-level terms have a PId of 0, so 0 serves as the owner of the message's own list.
    checkMembers(message.S, 0);

    // Balancing rules name segment terms and element positions inside them.
    ASSERT_TRUE(set->Rules);
    for (const auto& rule : *set->Rules) {
        ASSERT_FALSE(rule->SubRules.empty());
        for (const SubRule& sub : rule->SubRules) {
            // The first entry is a segment's ordinal and the rest are element positions, so a
            // usable entry needs at least two numbers.
            ASSERT_GE(sub.Elements.size(), 2u);
            const Term& segment = set->GetTerm(sub.Elements[0]);
            ASSERT_EQ(segment.T, KindSegment);
            const auto& elements = *set->GetSegment(segment.Id).S;
            // Positions count from 1, so one equal to the element count is still valid.
            for (size_t i = 1; i < sub.Elements.size(); ++i) EXPECT_LE(sub.Elements[i], int32_t(elements.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FormatFixture,
                         ::testing::Values("850_004010.json", "856_004010.json", "999_005010X231A1.json",
                                           "997_004010.json"));

namespace {

// The ordinal of the only segment term of a tag whose element 1 (HL03 for
// HL) admits the qualifier.
int32_t FindSegment(const FSet& set, std::string_view tag, std::string_view qualifier = {}) {
    // 0 stands for "not found". Real ordinals start at 44, so callers can test the result as a
    // truth value.
    int32_t found = 0;
    for (const auto& [ordinal, term] : *set.Terms) {
        if (term.T != KindSegment) continue;
        const Segment& segment = set.GetSegment(term.Id);
        if (segment.Tag != tag) continue;
        // Without a qualifier the tag alone decides. With one, segments that share a tag are
        // separated by the code list under FC.
        if (!qualifier.empty() && !SegmentHelper::IsCodeMatch(qualifier, set.GetCodeSet(segment.FC))) continue;
        // A second match fails the test but the search continues, and the last one met is
        // returned.
        EXPECT_EQ(found, 0) << tag << " is not unique";
        found = ordinal;
    }
    return found;
}

Separators SampleDelimiters() {
    Separators separators;
    separators.Segment = U'~';
    separators.DataElement = U'*';
    separators.ComponentDataElement = U':';
    return separators;
}

}  // namespace

TEST(FormatFixtures, ShipNoticeLevelsAreToldApartByHL03) {
    auto set = ReadFixture("856_004010.json");
    ASSERT_TRUE(set);
    // All three segments have the tag HL, so only the level code can single one out.
    const int32_t shipment = FindSegment(*set, "HL", "S");
    const int32_t order = FindSegment(*set, "HL", "O");
    const int32_t item = FindSegment(*set, "HL", "I");
    ASSERT_TRUE(shipment && order && item);
    // The levels form a chain: the shipment has no HL parent, the order points to the shipment and
    // the item to the order.
    EXPECT_EQ(set->GetHLParent(set->GetTerm(shipment)), -1);
    EXPECT_EQ(set->GetHLParent(set->GetTerm(order)), shipment);
    EXPECT_EQ(set->GetHLParent(set->GetTerm(item)), order);

    const Separators separators = SampleDelimiters();
    struct Case {
        int32_t ordinal;
        const char* text;
        bool match;
    };
    // Each level gets its own code and a foreign one. In "HL*2*1*O*1" the third element is O, so
    // the order segment matches and the shipment segment does not.
    const Case cases[] = {
        {shipment, "HL*1**S*1", true}, {shipment, "HL*2*1*O*1", false},
        {order, "HL*2*1*O*1", true},   {order, "HL*3*2*I", false},
        {item, "HL*3*2*I*0", true},    {item, "HL*1**S*1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set->IsMatch(c.text, set->GetSegment(set->GetTerm(c.ordinal).Id), &separators, 0), c.match)
            << c.text;
    }

    // The shipment level holds one any-order group, with a loop among its members.
    const Term& shipmentLoop = set->GetParentTerm(set->GetTerm(shipment));
    int32_t groups = 0;
    for (int32_t member : *set->GetLoop(shipmentLoop.Id).S) {
        const Term& term = set->GetTerm(member);
        if (term.T != KindAllGroup) continue;
        ++groups;
        const auto members = *set->GetLoop(term.Id).S;
        EXPECT_TRUE(std::any_of(members.begin(), members.end(),
                                [&](int32_t m) { return set->GetTerm(m).T == KindLoop; }));
        const MatchResult td5 = set->TryMatch("TD5*B*2*X", "TD5", member, &separators, 0);
        EXPECT_TRUE(td5.Matched());
        // Compares pointers, not contents: after a match inside an any-order group, the list to
        // search next is the group's own full member list, so its members may come in any
        // sequence.
        EXPECT_EQ(td5.Next.get(), set->GetLoop(term.Id).S.get());
    }
    // Also proves that the checks inside the loop ran at all.
    EXPECT_EQ(groups, 1);
}

TEST(FormatFixtures, PurchaseOrderShape) {
    auto set = ReadFixture("850_004010.json");
    ASSERT_TRUE(set);
    // These lookups give no qualifier, so each tag must occur once in the template; adding another
    // REF would fail here.
    const int32_t pid = FindSegment(*set, "PID");
    const int32_t po1 = FindSegment(*set, "PO1");
    const int32_t ref = FindSegment(*set, "REF");
    ASSERT_TRUE(pid && po1 && ref);
    // PID sits in its own loop nested in the PO1 loop.
    EXPECT_EQ(set->GetParentLoopId(pid), "PID");
    // Two steps up from PID, past its own loop, must reach the loop that holds PO1 directly.
    EXPECT_EQ(set->GetParentTerm(set->GetParentTerm(set->GetTerm(pid))).O,
              set->GetParentTerm(set->GetTerm(po1)).O);
    EXPECT_EQ(set->GetParentLoopId(po1), "PO1");
    // PO1 has to be the first segment of its loop to count as the trigger.
    EXPECT_TRUE(set->IsTrigger(set->GetTerm(po1)));
    // REF repeats and carries a composite.
    EXPECT_TRUE(SegmentHelper::IsRepeatable(set->GetTerm(ref)));
    bool composite = false;
    for (int32_t element : *set->GetSegment(set->GetTerm(ref).Id).S) composite |= set->GetTerm(element).T == KindComposite;
    EXPECT_TRUE(composite);
    // BEG01 has a code list.
    const int32_t beg = FindSegment(*set, "BEG");
    // Members are in position order, so index 0 is the first element of BEG. Its code list is
    // found by the definition id, not by the ordinal.
    const Term& beg01 = set->GetTerm((*set->GetSegment(set->GetTerm(beg).Id).S)[0]);
    EXPECT_TRUE(SegmentHelper::IsCodeMatch("00", set->GetCodeSet(beg01.Id)));
    // The balancing rule: CTT02 against PO102.
    ASSERT_TRUE(set->Rules);
    ASSERT_EQ(set->Rules->size(), 1u);
    const Rule& rule = *set->Rules->front();
    EXPECT_EQ(rule.Id, 1);
    ASSERT_EQ(rule.SubRules.size(), 2u);
    // Reads as the second element of the CTT segment; the next entry names the second element of
    // PO1 in the same way.
    EXPECT_EQ(rule.SubRules[0].Elements, (std::vector<int32_t>{FindSegment(*set, "CTT"), 2}));
    EXPECT_EQ(rule.SubRules[1].Elements, (std::vector<int32_t>{po1, 2}));
}

// Splits the samples with plain string code instead of the library, so a parser error cannot hide
// a wrong count or control number.
TEST(FormatFixtures, SamplesHaveConsistentEnvelopes) {
    for (const char* name : {"850_sample.x12", "856_sample.x12", "mixed_sample.x12"}) {
        SCOPED_TRACE(name);
        std::istringstream text(ReadData(name));
        std::vector<std::vector<std::string>> segments;
        for (std::string line; std::getline(text, line, '~');) {
            while (!line.empty() && (line.front() == '\n' || line.front() == '\r')) line.erase(0, 1);
            // A line break after the last "~" leaves an empty piece, which is not a segment.
            if (line.empty()) continue;
            std::vector<std::string> elements;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '*');) elements.push_back(field);
            segments.push_back(elements);
        }
        // The smallest complete interchange has six segments: ISA, GS, ST, SE, GE and IEA.
        ASSERT_GE(segments.size(), 6u);
        ASSERT_EQ(segments.front()[0], "ISA");
        // The tag plus 16 elements, so an element's number equals its index.
        EXPECT_EQ(segments.front().size(), 17u);
        // inSet is both a flag and a counter: 0 outside a transaction set, otherwise the segments
        // seen so far, ST included.
        int groups = 0, sets = 0, inSet = 0;
        std::string groupControl, setControl;
        for (const auto& segment : segments) {
            const std::string& tag = segment[0];
            // Must come before the tag checks: ST then sets the count to 1 without being counted
            // twice, and SE is already included when compared. ST, BEG, SE count 1, 2, 3, so SE
            // must state 3.
            if (inSet) ++inSet;
            // The set count restarts with each group because GE reports only its own sets, while
            // the group count runs on until IEA.
            if (tag == "GS") { ++groups; sets = 0; groupControl = segment[6]; }
            if (tag == "ST") { ++sets; inSet = 1; setControl = segment[2]; }
            if (tag == "SE") {
                EXPECT_EQ(std::stoi(segment[1]), inSet);
                EXPECT_EQ(segment[2], setControl);
                // Stops the count, so GE and a following GS are not counted as part of a set.
                inSet = 0;
            }
            if (tag == "GE") {
                EXPECT_EQ(std::stoi(segment[1]), sets);
                EXPECT_EQ(segment[2], groupControl);
            }
            if (tag == "IEA") {
                EXPECT_EQ(std::stoi(segment[1]), groups);
                // Index 13 is the interchange control number of ISA, which the closing segment
                // must repeat.
                EXPECT_EQ(segment[2], segments.front()[13]);
            }
        }
    }
}
