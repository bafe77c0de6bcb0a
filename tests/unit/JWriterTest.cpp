/*
 * Checks the JSON that JWriter produces from X12 segments, mostly by comparing the whole text byte
 * for byte. Template builds a small transaction-set definition on top of the X12 envelope set and
 * hands out an ordinal for each segment and loop. Feed passes segment texts with those ordinals to
 * a writer and returns what it published after each one, and End closes what is still open and
 * gives the final document. RunMessage, RunTwiceInOpenGroup and RunSplit wrap a message body in an
 * envelope, and Body builds the text expected around it. The split tests also check which segment
 * hands out each part and what stays behind in the document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/FSet.h"
#include "formats/Failures.h"
#include "x12/JWriter.h"
#include "JsonChecks.h"

using namespace Rov::Uridodu;
using X12ToolsTesting::JsonProblem;

namespace {

// Builds small transaction-set templates on top of the envelope set, the way
// a merged format-set document would leave them.
class Template {
public:
    // Describes one element or, through the nested vector of its own type, one composite.
    // Components can have repeat values of their own.
    struct Field {
        // The constructor is not explicit, so the tests can write fields as plain braces: {"A1"}
        // occurs once, {"A2", ">1"} repeats, and a third argument makes a composite.
        Field(const char* n, std::string r = "1", std::vector<Field> c = {})
            : name(n), repeat(std::move(r)), components(std::move(c)) {}
        std::string name;
        std::string repeat;
        std::vector<Field> components;  // non-empty: a composite
        // When true, the term is stored without a name although name is still filled in.
        // WriteFailures uses this to provoke the error for a nameless element.
        bool unnamed = false;
    };

    // Starting from the X12 set gives the envelope segments their terms, so the fixed ordinals
    // such as kISA work beside the ones handed out here.
    Template() : set(FSet::CreateInstance("X12")) {}

    // Adds a term, then the fields, then the segment definition that ties them together, and
    // returns the ordinal. Callers pass that ordinal to the writer, not the id. For a segment
    // inside a loop, the loop has to be created first, because its ordinal is the parent.
    int32_t Segment(const std::string& tag, const std::string& name, int32_t level, int32_t parent,
                    const std::string& repeat, const std::vector<Field>& fields) {
        // Taken before the fields are added, so the segment's ordinal is lower than those of its
        // elements and can serve as their parent.
        int32_t ordinal = _next++;
        int32_t id = _nextId++;
        AddTerm(ordinal, id, level, KindSegment, repeat, name, parent);
        std::vector<int32_t> elements;
        for (const Field& field : fields) elements.push_back(AddField(field, level + 1, ordinal));
        // The type has to be qualified because inside this class the plain name Segment means the
        // method.
        Rov::Uridodu::Segment definition;
        definition.Tag = tag;
        definition.S = MakeOrdinalList(elements);
        // Definitions are keyed by id while terms are keyed by ordinal. The Id stored in the term
        // is the link between the two, so both must come from the same call.
        set->Segments->Set(id, std::move(definition));
        return ordinal;
    }

    // A loop (or any-order group with kind 7); members are added with Members.
    int32_t Loop(const std::string& loopId, const std::string& name, int32_t level, int32_t parent,
                 const std::string& repeat, int32_t kind = KindLoop) {
        int32_t ordinal = _next++;
        int32_t id = _nextId++;
        AddTerm(ordinal, id, level, kind, repeat, name, parent);
        // Members is called with an ordinal but the group is stored under its id, so the pair is
        // kept for that lookup.
        _groupIds.emplace_back(ordinal, id);
        Group group;
        group.Tag = loopId;
        set->Groups->Set(id, std::move(group));
        return ordinal;
    }

    // Called after the children exist, since they need the loop's ordinal as their parent. The
    // list order matters: the first entry is the trigger whose arrival starts a new occurrence of
    // an ordinary loop. An ordinal that Loop never returned changes nothing.
    void Members(int32_t loop, std::vector<int32_t> members) {
        // Ordinals are unique, so at most one pair matches and the vector is moved from only once.
        for (auto& [ordinal, id] : _groupIds)
            if (ordinal == loop) set->Groups->Find(id)->S = MakeOrdinalList(std::move(members));
    }

    // Registers the message id that a test passes along with ST. The model ends up as the last
    // member of the transaction object, and an empty optional is written as "Model":null.
    void Message(const std::string& id, std::optional<std::string> model) {
        Rov::Uridodu::Message message;
        message.Model = std::move(model);
        set->Messages->Set(id, std::move(message));
    }

    std::unique_ptr<FSet> set;

private:
    // The name is optional so that an unnamed field can leave it empty. Segments and loops always
    // pass one.
    void AddTerm(int32_t ordinal, int32_t id, int32_t level, int32_t kind, const std::string& repeat,
                 const std::optional<std::string>& name, int32_t parent) {
        Term term;
        term.Id = id;
        term.L = level;
        term.T = kind;
        term.O = ordinal;
        term.U = u'O';
        term.R = repeat;
        term.D = name;
        // The parent is given as an ordinal, with 0 for a term at the top of the transaction set,
        // even though the term also carries an id.
        term.PId = parent;
        set->Terms->Set(ordinal, std::move(term));
    }

    // Adds a plain element, or a composite and then its components by recursion, each one level
    // deeper with the composite as parent. Returns the ordinal for the list of the enclosing
    // segment or composite.
    int32_t AddField(const Field& field, int32_t level, int32_t parent) {
        int32_t ordinal = _next++;
        int32_t id = _nextId++;
        std::optional<std::string> name;
        if (!field.unnamed) name = field.name;
        if (field.components.empty()) {
            AddTerm(ordinal, id, level, KindElement, field.repeat, name, parent);
            return ordinal;
        }
        // The composite's own term comes before its components, so ordinals rise in the order in
        // which the definition is read.
        AddTerm(ordinal, id, level, KindComposite, field.repeat, name, parent);
        std::vector<int32_t> components;
        for (const Field& component : field.components) components.push_back(AddField(component, level + 1, ordinal));
        Composite composite;
        composite.Tag = std::to_string(id);
        composite.S = MakeOrdinalList(components);
        set->Composites->Set(id, std::move(composite));
        return ordinal;
    }

    // Starts above the envelope ordinals used in these tests, the highest of which is kIEA at 40,
    // so new terms do not replace those.
    int32_t _next = 100;
    // One counter serves segments, loops, composites and elements, so an id is never used twice
    // within a template.
    int32_t _nextId = 5000;
    std::vector<std::pair<int32_t, int32_t>> _groupIds;
};

// Passing false leaves the repetition separator unset, which stands for an interchange that
// declares none. That differs from a separator that merely does not occur in the data.
Separators X12Separators(bool repetition = true) {
    Separators separators;
    separators.Segment = U'~';
    separators.DataElement = U'*';
    separators.ComponentDataElement = U':';
    if (repetition) separators.RepetitionDataElement = U'^';
    return separators;
}

// Ordinals of the envelope segments in the X12 set. Tests pass them straight to Feed::Write, and
// they do not depend on the template in use.
constexpr int32_t kISA = 1, kTA1 = 19, kGS = 26, kGE = 36, kIEA = 40;

// Feeds segments (text, ordinal) to a writer as the read loop does.
struct Feed {
    // Begin is called here because it has to come before the first WriteX12. Without a splitter
    // the writer keeps everything for the document that End completes.
    Feed(const FSet& set, std::optional<Splitter> splitter = std::nullopt, bool repetition = true)
        : format(set), writer(X12Separators(repetition), std::move(splitter)) {
        writer.Begin();
    }
    // Answers what the writer published right after the segment.
    std::string Write(std::string_view text, int32_t ordinal, std::optional<std::string_view> id = std::nullopt) {
        // The loop id is found from the ordinal, as a splitting rule may ask for a certain loop.
        // The message id is passed by the caller and is needed only with ST.
        auto loop = format.GetParentLoopId(ordinal);
        writer.WriteX12(text, ordinal, &format, loop, id);
        // Copied into a string, so a test can keep a part and compare it after further segments
        // have been written.
        return std::string(writer.Json());
    }
    // Closes the objects and arrays that are still open before reading the text, so a feed that
    // stops in the middle still yields a complete document.
    std::string End() {
        writer.End();
        return std::string(writer.Json());
    }
    // Held by reference: the template that owns the set must outlive the Feed.
    const FSet& format;
    JWriter writer;
};

// The template of the worked example: ST, AAA (element 2 repeatable), a
// repeatable loop of BBB and CCC (element 2 a composite), SE.
struct WorkedExample : Template {
    // The loop is created before BBB and CCC because they take its ordinal as parent, and Members
    // follows once both exist. BBB is listed first, so each BBB starts a new occurrence of
    // Loop1000.
    WorkedExample() {
        st = Segment("ST", "ST", 0, 0, "1", {{"ST01"}, {"ST02"}});
        aaa = Segment("AAA", "AAA", 0, 0, "1", {{"A1"}, {"A2", ">1"}, {"A3"}, {"A4"}, {"A5"}});
        loop = Loop("L1000", "Loop1000", 0, 0, ">1");
        bbb = Segment("BBB", "BBB", 1, loop, "1", {{"B1"}});
        ccc = Segment("CCC", "CCC", 1, loop, "1", {{"C1"}, {"C2", "1", {{"C2_1"}, {"C2_2"}}}});
        Members(loop, {bbb, ccc});
        se = Segment("SE", "SE", 0, 0, "1", {{"SE01"}, {"SE02"}});
        // Registered without a model, so sets written with T_850 end in "Model":null. Tests that
        // need a model add a message of their own.
        Message("T_850", std::nullopt);
    }
    int32_t st, aaa, loop, bbb, ccc, se;
};

TEST(JWriterTest, WorkedExampleByteForByte) {
    WorkedExample t;
    Feed feed(*t.set);
    // The text is taken as it comes: the trailing '~' is not cut off as a delimiter but becomes
    // part of the second value, "X~".
    feed.Write("ISA*00*X~", kISA);
    feed.Write("GS*PO*S", kGS);
    feed.Write("ST*850*0001", t.st, "T_850");
    // Shows three element shapes at once. A2 is repeatable, so "r1^r2" becomes an array; the empty
    // fourth field leaves A4 out altogether; A5 still gets its own name because fields are matched
    // by position.
    feed.Write("AAA*a1*r1^r2*a3**a5", t.aaa);
    feed.Write("BBB*b1", t.bbb);
    // BBB triggers the loop, so this one closes the first occurrence and opens a second object in
    // the same array. The CCC that follows joins that second object.
    feed.Write("BBB*b2", t.bbb);
    // The composite's first component is empty and therefore absent, leaving "C2":{"C2_2":"c22"}.
    // The position of c22 still decides its name.
    feed.Write("CCC*c1*:c22", t.ccc);
    feed.Write("SE*6*0001", t.se);
    feed.Write("GE*1*1", kGE);
    feed.Write("IEA*1*9", kIEA);
    EXPECT_EQ(feed.End(),
              R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*",)"
              R"("ISA":{"AuthorizationInformationQualifier_1":"00","AuthorizationInformation_2":"X~"},)"
              R"("Groups":[{"GS":{"CodeIdentifyingInformationType_1":"PO","SenderIDCode_2":"S"},"Transactions":[)"
              R"({"ST":{"ST01":"850","ST02":"0001"},)"
              R"("AAA":{"A1":"a1","A2":["r1","r2"],"A3":"a3","A5":"a5"},)"
              R"("Loop1000":[{"BBB":{"B1":"b1"}},{"BBB":{"B1":"b2"},"CCC":{"C1":"c1","C2":{"C2_2":"c22"}}}],)"
              R"("SE":{"SE01":"6","SE02":"0001"},"Model":null}],)"
              R"("GE":{"NumberOfIncludedSets_1":"1","GroupControlNumber_2":"1"}}],)"
              R"("IEA":{"NumberOfIncludedGroups_1":"1","InterchangeControlNumber_2":"9"}}])");
}

TEST(JWriterTest, TwoInterchangesAndFramedSegmentTexts) {
    WorkedExample t;
    t.Message("T_M", "M1");
    Feed feed(*t.set);
    // Line breaks before and after a segment are not data. The result holds "00" and neither the
    // tag nor the value keeps a carriage return or line feed.
    feed.Write("\r\nISA*00\r\n", kISA);
    feed.Write("\r\n", t.aaa);  // nothing but line breaks: nothing written
    feed.Write("GS*PO", kGS);
    feed.Write("ST*850", t.st, "T_M");
    feed.Write("AAA", t.aaa);  // the tag alone: an empty object
    feed.Write("SE*2", t.se);
    feed.Write("GE*1", kGE);
    feed.Write("IEA*1", kIEA);
    // A second ISA after IEA adds another object to the outer array, with delimiter members of its
    // own. It holds no group, yet "Groups":[] is still written.
    feed.Write("ISA*01", kISA);
    feed.Write("IEA*0", kIEA);
    EXPECT_EQ(feed.End(),
              R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{"AuthorizationInformationQualifier_1":"00"},)"
              R"("Groups":[{"GS":{"CodeIdentifyingInformationType_1":"PO"},"Transactions":[)"
              R"({"ST":{"ST01":"850"},"AAA":{},"SE":{"SE01":"2"},"Model":"M1"}],"GE":{"NumberOfIncludedSets_1":"1"}}],)"
              R"("IEA":{"NumberOfIncludedGroups_1":"1"}},)"
              R"({"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{"AuthorizationInformationQualifier_1":"01"},)"
              R"("Groups":[],"IEA":{"NumberOfIncludedGroups_1":"0"}}])");
}

// Transaction-set content between fixed ST and SE members.
std::string Body(const std::string& inner, const std::string& model = "null") {
    // The inner text must be empty or end with a comma, because the SE member is appended right
    // after it. The model is inserted as raw JSON, so a string needs its own quotes.
    return R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[{"ST":{},)" +
           inner + R"("SE":{},"Model":)" + model + R"(}],"GE":{}}],"IEA":{}}])";
}

// Runs one body through a complete envelope whose segments are bare tags, which gives the empty
// objects that Body expects. The template must have registered T_850.
std::string RunMessage(Template& t, int32_t st, int32_t se, const std::vector<std::pair<std::string, int32_t>>& body,
                       bool repetition = true) {
    // A new Feed for each run keeps names and open arrays of one body from affecting the next, so
    // a test can reuse one template for many bodies.
    Feed feed(*t.set, std::nullopt, repetition);
    feed.Write("ISA", kISA);
    feed.Write("GS", kGS);
    feed.Write("ST", st, "T_850");
    for (auto& [text, ordinal] : body) feed.Write(text, ordinal);
    feed.Write("SE", se);
    feed.Write("GE", kGE);
    feed.Write("IEA", kIEA);
    return feed.End();
}

// Two transaction sets of the same body in a group left open (no GE, no IEA).
std::string RunTwiceInOpenGroup(Template& t, int32_t st, int32_t se,
                                const std::vector<std::pair<std::string, int32_t>>& body) {
    // Both sets go through the same writer, which brings out state that wrongly survives from one
    // transaction set to the next. End has to close the group and the interchange, so neither GE
    // nor IEA appears in the result.
    Feed feed(*t.set);
    feed.Write("ISA", kISA);
    feed.Write("GS", kGS);
    for (int i = 0; i < 2; ++i) {
        feed.Write("ST", st, "T_850");
        for (auto& [text, ordinal] : body) feed.Write(text, ordinal);
        feed.Write("SE", se);
    }
    return feed.End();
}

TEST(JWriterTest, RunsOfOneTerm) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t a = t.Segment("AAA", "A", 0, 0, "1", {{"A1"}});
    int32_t b = t.Segment("BBB", "B", 0, 0, "1", {{"B1"}});
    // A fixed limit above one makes an array just as ">1" does. The shape follows from the
    // template and not from how many occurrences arrive.
    int32_t r = t.Segment("RRR", "R", 0, 0, "5", {{"R1"}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);

    // A, B, A: three members in arrival order; the third, A's second run, is "A_2".
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA*1", a}, {"BBB*2", b}, {"AAA*3", a}}),
              Body(R"("A":{"A1":"1"},"B":{"B1":"2"},"A_2":{"A1":"3"},)"));
    // A repeatable segment three times in a row: one array of three objects.
    EXPECT_EQ(RunMessage(t, st, se, {{"RRR*1", r}, {"RRR*2", r}, {"RRR*3", r}}),
              Body(R"("R":[{"R1":"1"},{"R1":"2"},{"R1":"3"}],)"));
    // A non-repeatable segment again right after itself: each further
    // occurrence is a member of its own, under the next free name.
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA*1", a}, {"AAA*2", a}, {"AAA*3", a}, {"BBB*4", b}}),
              Body(R"("A":{"A1":"1"},"A_2":{"A1":"2"},"A_3":{"A1":"3"},"B":{"B1":"4"},)"));
}

// No object holds one name twice. A name already taken in the object its
// member goes into, by a further run of the same term or by another term of
// that name, becomes the first free "_2", "_3", ...; member order stays the
// order of arrival, and the tag before the first "_" still names the segment.
TEST(JWriterTest, NoMemberNameRepeatsInItsObject) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t a = t.Segment("AAA", "A", 0, 0, "1", {{"A1"}});
    int32_t b = t.Segment("BBB", "B", 0, 0, "1", {{"B1"}});
    int32_t r = t.Segment("RRR", "R", 0, 0, ">1", {{"R1"}});
    // These two terms share tag and name but not ordinal. The writer tells them apart by term, so
    // adjacent ones do not count as a repeat of one segment, yet their names still collide and the
    // second becomes "REF_2".
    int32_t ref1 = t.Segment("REF", "REF", 0, 0, "1", {{"REF01"}});
    int32_t ref2 = t.Segment("REF", "REF", 0, 0, "1", {{"REF01"}});
    // A term whose real name looks like a generated one. Depending on which arrives first, either
    // this term or the second run of "A" has to move on to another free name.
    int32_t a2 = t.Segment("AAA", "A_2", 0, 0, "1", {{"A1"}});
    // "Model" is kept for the member that closes the transaction object, so a term of that name is
    // written as "Model_2" even though the closing member comes later.
    int32_t model = t.Segment("MOD", "Model", 0, 0, "1", {{"M1"}});
    int32_t loop = t.Loop("L", "Party", 0, 0, ">1");
    int32_t n1 = t.Segment("N1", "N1", 1, loop, "1", {{"N101"}});
    // Same name as the two REF terms above, but inside the loop. Each loop occurrence is an object
    // of its own, so "REF" is free there again while the transaction object goes on to "REF_2".
    int32_t inner = t.Segment("REF", "REF", 1, loop, "1", {{"REF01"}});
    int32_t innerA = t.Segment("AAA", "A", 1, loop, "1", {{"A1"}});
    t.Members(loop, {n1, inner, innerA});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> body;
        std::string expected;
    };
    // The suffix search starts at 2 and is applied to the term's full name. With "A_2" taken by a
    // renamed "A", the term really named "A_2" becomes "A_2_2"; with that term written first, the
    // second run of "A" skips to "A_3".
    const std::vector<Case> cases = {
        {"runs A B A B A", {{"AAA*1", a}, {"BBB*2", b}, {"AAA*3", a}, {"BBB*4", b}, {"AAA*5", a}},
         R"("A":{"A1":"1"},"B":{"B1":"2"},"A_2":{"A1":"3"},"B_2":{"B1":"4"},"A_3":{"A1":"5"},)"},
        {"a repeatable term's second run", {{"RRR*1", r}, {"RRR*2", r}, {"BBB*3", b}, {"RRR*4", r}},
         R"("R":[{"R1":"1"},{"R1":"2"}],"B":{"B1":"3"},"R_2":[{"R1":"4"}],)"},
        {"two terms of one name, apart", {{"REF*1", ref1}, {"BBB*2", b}, {"REF*3", ref2}},
         R"("REF":{"REF01":"1"},"B":{"B1":"2"},"REF_2":{"REF01":"3"},)"},
        {"two terms of one name, adjacent", {{"REF*1", ref1}, {"REF*2", ref2}},
         R"("REF":{"REF01":"1"},"REF_2":{"REF01":"2"},)"},
        {"a renamed member meets a term of that name", {{"AAA*1", a}, {"BBB*2", b}, {"AAA*3", a}, {"AAA*4", a2}},
         R"("A":{"A1":"1"},"B":{"B1":"2"},"A_2":{"A1":"3"},"A_2_2":{"A1":"4"},)"},
        {"a term of a suffixed name comes first", {{"AAA*1", a}, {"AAA*2", a2}, {"BBB*3", b}, {"AAA*4", a}},
         R"("A":{"A1":"1"},"A_2":{"A1":"2"},"B":{"B1":"3"},"A_3":{"A1":"4"},)"},
        {"a term named Model", {{"MOD*1", model}}, R"("Model_2":{"M1":"1"},)"},
        {"one name in the transaction and in a loop occurrence",
         {{"REF*1", ref1}, {"AAA*2", a}, {"N1*3", n1}, {"REF*4", inner}, {"AAA*5", innerA}, {"N1*6", n1},
          {"REF*7", inner}, {"REF*8", ref2}},
         R"("REF":{"REF01":"1"},"A":{"A1":"2"},"Party":[{"N1":{"N101":"3"},"REF":{"REF01":"4"},"A":{"A1":"5"}},)"
         R"({"N1":{"N101":"6"},"REF":{"REF01":"7"}}],"REF_2":{"REF01":"8"},)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = RunMessage(t, st, se, c.body);
        EXPECT_EQ(document, Body(c.expected));
        // A separate check of the text itself, so an error made equally in the expected string and
        // in the output does not pass. An empty optional means no problem was found.
        EXPECT_EQ(JsonProblem(document), std::nullopt);
    }
    // Names are taken per object: the next transaction set starts afresh.
    EXPECT_EQ(RunTwiceInOpenGroup(t, st, se, {{"AAA", a}, {"BBB", b}, {"AAA", a}}), R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[)"
                          R"({"ST":{},"A":{},"B":{},"A_2":{},"SE":{},"Model":null},)"
                          R"({"ST":{},"A":{},"B":{},"A_2":{},"SE":{},"Model":null}]}]}])");
}

TEST(JWriterTest, ElementForms) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    // One repeatable element, one single composite with a repeatable component, and one repeatable
    // composite. Together they cover the levels at which the repetition separator can split a
    // value.
    int32_t a = t.Segment("AAA", "A", 0, 0, "1",
                          {{"E1", ">1"}, {"E2", "1", {{"K1"}, {"K2", ">1"}, {"K3"}}}, {"E3", "3", {{"K1"}, {"K2"}}}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    // Only separators: an empty array; empty repetitions and components are left out;
    // fields beyond the definition are dropped, and so are components beyond the
    // composite's.
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA*^^*:x^^y*a:b^^:c*extra", a}}),
              Body(R"("A":{"E1":[],"E2":{"K2":["x","y"]},"E3":[{"K1":"a","K2":"b"},{"K2":"c"}]},)"));
    // E1 is empty here and left out, unlike a value of nothing but separators, which gives []. K2
    // is an array even for the single "q", and s, t and the last c have no component to go to.
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA**p:q:r:s:t*a:b:c", a}}),
              Body(R"("A":{"E2":{"K1":"p","K2":["q"],"K3":"r"},"E3":[{"K1":"a","K2":"b"}]},)"));
    // The empty repetition between the two carets is skipped and leaves no empty string in the
    // array.
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA*1^^2", a}}), Body(R"("A":{"E1":["1","2"]},)"));
}

// A faulty template that gives two elements of a segment, or two components
// of a composite, one name: the later one takes the name's text with its
// own position, or a free suffix when that is taken too.
TEST(JWriterTest, ElementsOfOneNameAreWrittenApart) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    // Traced by position: the third field would become "Q_3", but that is taken, so it falls back
    // to "Q_1_2". The fourth and sixth become "Q_4" and "Q_6". Inside the composite the second
    // "K_1" becomes "K_2", since a composite is a naming scope of its own.
    int32_t a = t.Segment("AAA", "A", 0, 0, "1",
                          {{"Q_1"}, {"Q_3"}, {"Q_1"}, {"Q_1", ">1"}, {"C_5", "1", {{"K_1"}, {"K_1"}}}, {"Q_1"}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    const std::string document = RunMessage(t, st, se, {{"AAA*1*2*3*4^5*6:7*8", a}});
    EXPECT_EQ(document, Body(R"("A":{"Q_1":"1","Q_3":"2","Q_1_2":"3","Q_4":["4","5"],"C_5":{"K_1":"6","K_2":"7"},"Q_6":"8"},)"));
    EXPECT_EQ(JsonProblem(document), std::nullopt);
}

TEST(JWriterTest, EscapesValuesAndNames) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    // Names from the template are escaped like values, so a quote inside a name cannot end the
    // JSON string early.
    int32_t a = t.Segment("AAA", "A<&>", 0, 0, "1", {{"N\"1"}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", "M+1");
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA*Caf\xC3\xA9 & 'x'", a}}),
              Body(R"("A\u003C\u0026\u003E":{"N\u00221":"Caf\u00E9 \u0026 \u0027x\u0027"},)", R"("M\u002B1")"));
}

// Members are laid out with one reservation per segment: names far longer
// than usual, many of them, a composite between plain members and escapes
// at a value's last byte must all come out whole.
TEST(JWriterTest, LongNamesAndMixedFieldsInOneSegment) {
    // Builds input and expected text side by side: twelve plain elements with names of just over
    // 1000 characters, then a composite, then one more plain element.
    Template t;
    const std::string longName(1000, 'n');
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back(longName + std::to_string(i));
    std::vector<Template::Field> fields;
    // Field takes a C string and copies it into its own name, so the vector of names only has to
    // live until here.
    for (const std::string& name : names) fields.emplace_back(name.c_str());
    fields.push_back({"C", "1", {{"K1"}, {"K2"}}});
    fields.push_back({"Last"});
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t a = t.Segment("AAA", "A", 0, 0, "1", fields);
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    std::string text = "AAA";
    std::string expected = R"("A":{)";
    for (int i = 0; i < 12; ++i) {
        const std::string value = std::string(i * 7, 'v') + "<";
        text += "*" + value;
        // The comma goes before every member but the first, which keeps the text ready for the
        // composite that is appended with a leading comma.
        if (i) expected += ',';
        expected += "\"" + longName + std::to_string(i) + "\":\"" + std::string(i * 7, 'v') + "\\u003C\"";
    }
    // Goes from a composite back to a plain element, whose only byte needs an escape and is also
    // the last byte of the segment.
    text += "*x:y*&";
    expected += R"(,"C":{"K1":"x","K2":"y"},"Last":"\u0026"},)";
    EXPECT_EQ(RunMessage(t, st, se, {{text, a}}), Body(expected));
}

// A segment longer than JsonOutput::kLongText takes the general writers,
// which escape a long value a piece at a time: the same bytes as the road
// that reserves the worst case of the whole segment at once, while what the
// buffer has faulted in stays within a small multiple of what it holds.
TEST(JWriterTest, LongSegmentsTakeRoomAsTheyAreWritten) {
    // Covers the long form of each field kind: a plain value, a component and a repetition, with
    // short values before and after them.
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t a = t.Segment("AAA", "A", 0, 0, "1", {{"A1"}, {"A2"}, {"C", "1", {{"K1"}, {"K2"}}}, {"A4", ">1"}, {"A5"}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    // One byte over the limit, so this component is longer than kLongText even when taken alone.
    const std::string component(JsonOutput::kLongText + 1, 'k');
    // The 16 MiB value ends in '&', which puts an escape after a long stretch of plain bytes. The
    // composite's first component is empty, so only K2 is expected from it.
    const std::string text = "AAA*a1*" + std::string(16u << 20, 'v') + "&*:" + component + "*r1^" + component + "*a5";
    const std::string expected = R"("A":{"A1":"a1","A2":")" + std::string(16u << 20, 'v') + R"(\u0026","C":{"K2":")" +
                                 component + R"("},"A4":["r1",")" + component + R"("],"A5":"a5"},)";
    // The document must come out the same whether or not the writer was asked to keep the elements
    // of its segments.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "elements kept" : "elements not kept");
        {
            Feed feed(*t.set);
            // Has to be switched on before the segments are written.
            if (keep) feed.writer.KeepElements();
            feed.Write("ISA", kISA);
            feed.Write("GS", kGS);
            feed.Write("ST", st, "T_850");
            feed.Write(text, a);
            // Asked directly after the long segment, before SE is written. A null Text means that
            // no kept elements are offered for this segment, in either mode.
            EXPECT_EQ(feed.writer.TakeElements().Text, nullptr) << "the validator cuts a long segment itself";
            feed.Write("SE", se);
            feed.Write("GE", kGE);
            feed.Write("IEA", kIEA);
            // Compared whole, reported by where they part: a dump of either would run to megabytes.
            const std::string document = feed.End(), wanted = Body(expected);
            EXPECT_TRUE(document == wanted) << "from byte "
                                            << std::mismatch(document.begin(), document.end(), wanted.begin(),
                                                             wanted.end()).first - document.begin();
            // Measured after End, when the buffer holds the whole document. Six bytes reserved for
            // each input byte would be far more than twice the roughly 16 MiB actually held.
            const ByteBuffer& out = feed.writer.Output();
            EXPECT_LE(out.Capacity(), 2 * out.Size());
        }
        // The inner block ends before this call, so the Feed and its writer are already destroyed
        // when the spare memory is released, and the second pass is not measured with what the
        // first left behind.
        ByteBuffer::ReleaseSpare();
    }
}

TEST(JWriterTest, AnyOrderGroups) {
    // The same bodies are run against a repeatable group and one that may occur once. Only the
    // wrapping changes, from an array of objects to single objects.
    for (std::string repeat : {">1", "1"}) {
        Template t;
        int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
        int32_t group = t.Loop("ALL", "All", 0, 0, repeat, KindAllGroup);
        int32_t a = t.Segment("AAA", "A", 1, group, "1", {{"A1"}});
        // B may repeat, so a second B stays in the current occurrence and extends its array. A may
        // not, which is what makes a second A start a new occurrence.
        int32_t b = t.Segment("BBB", "B", 1, group, ">1", {{"B1"}});
        t.Members(group, {a, b});
        int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
        t.Message("T_850", std::nullopt);
        SCOPED_TRACE(repeat);
        std::string open = repeat == "1" ? R"("All":{)" : R"("All":[{)";
        std::string close = repeat == "1" ? "}," : "}],";
        // A, B, B: one occurrence.
        EXPECT_EQ(RunMessage(t, st, se, {{"AAA*1", a}, {"BBB*2", b}, {"BBB*3", b}}),
                  Body(open + R"("A":{"A1":"1"},"B":[{"B1":"2"},{"B1":"3"}])" + close));
        // A, B, A: two occurrences of the group, the second under the next
        // free name when the group may occur once.
        std::string twice = repeat == "1"
                                ? open + R"("A":{"A1":"1"},"B":[{"B1":"2"}]},"All_2":{"A":{"A1":"3"}},)"
                                : open + R"("A":{"A1":"1"},"B":[{"B1":"2"}]},{"A":{"A1":"3"}}],)";
        // When A arrives again it is already present in the occurrence, so the group starts over.
        // A repeatable group gets a second object in its array; otherwise the member "All_2" is
        // opened.
        EXPECT_EQ(RunMessage(t, st, se, {{"AAA*1", a}, {"BBB*2", b}, {"AAA*3", a}}), Body(twice));
    }
}

// An any-order group's occurrence ends when another term closes its object,
// a repeat of that term too: the group's next member opens a new member of
// the group instead of landing outside it.
TEST(JWriterTest, AnyOrderOccurrenceEndsWithItsObject) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t once = t.Segment("ONE", "One", 0, 0, "1", {{"O1"}});
    int32_t group = t.Loop("ALL", "All", 0, 0, ">1", KindAllGroup);
    int32_t loop = t.Loop("L", "Loop", 1, group, "1");
    int32_t a = t.Segment("AAA", "A", 2, loop, "1", {{"A1"}});
    t.Members(loop, {a});
    int32_t b = t.Segment("BBB", "B", 1, group, "1", {{"B1"}});
    // The loop is listed first, but the body begins with BBB: in an any-order group a member other
    // than the first can open the occurrence.
    t.Members(group, {loop, b});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    // ONE closes the first occurrence of the group, and its repeat becomes "One_2". AAA then
    // cannot go back into the closed "All" array and opens "All_2", where the last BBB joins as a
    // sibling of Loop because B is not yet present in that occurrence.
    EXPECT_EQ(RunMessage(t, st, se, {{"BBB*1", b}, {"ONE*2", once}, {"ONE*3", once}, {"AAA*4", a}, {"BBB*5", b}}),
              Body(R"("All":[{"B":{"B1":"1"}}],"One":{"O1":"2"},"One_2":{"O1":"3"},)"
                   R"("All_2":[{"Loop":{"A":{"A1":"4"}},"B":{"B1":"5"}}],)"));
}

// A repeated occurrence of a loop that may occur once is kept whole, as a
// member of its own under the next free name: its trigger and every segment
// inside it, nested loops included.
TEST(JWriterTest, RepeatedNonRepeatableLoopIsKeptWhole) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t loop = t.Loop("N1", "Party", 0, 0, "1");
    int32_t n1 = t.Segment("N1", "N1", 1, loop, "1", {{"N101"}});
    int32_t n3 = t.Segment("N3", "N3", 1, loop, "1", {{"N301"}});
    // A repeatable loop inside one that is not. Its array has to be closed when the outer trigger
    // N1 arrives again.
    int32_t inner = t.Loop("PER", "Contact", 1, loop, ">1");
    int32_t per = t.Segment("PER", "PER", 2, inner, "1", {{"PER01"}});
    t.Members(inner, {per});
    t.Members(loop, {n1, n3, inner});
    int32_t ref = t.Segment("REF", "REF", 0, 0, "1", {{"REF01"}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    // N1 is the trigger, so its second and third arrival open "Party_2" and "Party_3" instead of
    // an "N1_2" inside the first object. The third comes while the Contact array is open, so that
    // array is closed first. REF then ends the last Party and returns to the transaction object.
    EXPECT_EQ(RunMessage(t, st, se,
                  {{"N1*a", n1}, {"N3*b", n3}, {"N1*c", n1}, {"N3*d", n3}, {"PER*e", per}, {"N1*g", n1}, {"REF*f", ref}}),
              Body(R"("Party":{"N1":{"N101":"a"},"N3":{"N301":"b"}},)"
                   R"("Party_2":{"N1":{"N101":"c"},"N3":{"N301":"d"},"Contact":[{"PER":{"PER01":"e"}}]},)"
                   R"("Party_3":{"N1":{"N101":"g"}},"REF":{"REF01":"f"},)"));
}

// A segment that repeats where it may occur once stays in the occurrence it
// arrived in, and what follows is written there too, also inside a loop of
// an any-order group.
TEST(JWriterTest, RepeatStaysInItsOccurrence) {
    // BBB is not the trigger of its loop, so its repeat does not start a new occurrence. It
    // becomes "B_2" in the same object, and CCC is written after it there.
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t group = t.Loop("ALL", "All", 0, 0, "1", KindAllGroup);
    int32_t loop = t.Loop("L", "Loop", 1, group, "1");
    int32_t a = t.Segment("AAA", "A", 2, loop, "1", {{"A1"}});
    int32_t b = t.Segment("BBB", "B", 2, loop, "1", {{"B1"}});
    int32_t c = t.Segment("CCC", "C", 2, loop, "1", {{"C1"}});
    t.Members(loop, {a, b, c});
    t.Members(group, {loop});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    EXPECT_EQ(RunMessage(t, st, se, {{"AAA*1", a}, {"BBB*2", b}, {"BBB*3", b}, {"CCC*4", c}}),
              Body(R"("All":{"Loop":{"A":{"A1":"1"},"B":{"B1":"2"},"B_2":{"B1":"3"},"C":{"C1":"4"}}},)"));
}

// SE ends the transaction object whatever its template says: marked
// repeatable, its own array is closed with everything else before "Model".
TEST(JWriterTest, RepeatableSEClosesItsArray) {
    Template t;
    // ST is marked repeatable as well, so it is written as an array of one object. The second ST
    // must still start a new transaction object and not extend that array.
    int32_t st = t.Segment("ST", "ST", 0, 0, ">1", {});
    int32_t loop = t.Loop("L", "Loop", 0, 0, ">1");
    int32_t a = t.Segment("AAA", "A", 1, loop, ">1", {{"A1"}});
    t.Members(loop, {a});
    int32_t se = t.Segment("SE", "SE", 0, 0, ">1", {{"SE01"}});
    t.Message("T_850", std::nullopt);
    // Two sets in a row show that the array of SE is closed each time: if it stayed open, the
    // second ST would end up inside the first set's object.
    const std::string document = RunTwiceInOpenGroup(t, st, se, {{"AAA*1", a}});
    EXPECT_EQ(document, R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[)"
                        R"({"ST":[{}],"Loop":[{"A":[{"A1":"1"}]}],"SE":[{}],"Model":null},)"
                        R"({"ST":[{}],"Loop":[{"A":[{"A1":"1"}]}],"SE":[{}],"Model":null}]}]}])");
    EXPECT_EQ(JsonProblem(document), std::nullopt);
}

// Levels come from the template, which may contradict itself: a loop or
// group deeper than the segments in it, a segment deeper than its loop.
// Whatever the levels say, the document stays well-formed and every
// segment's values reach it. Found by format_set_fuzzer: a loop at level 5
// whose trigger sat at level 1 made the writer read the record of a level it
// had never made.
TEST(JWriterTest, LevelsThatContradictTheNestingStayWellFormed) {
    // Each case gives the loop, the group and their members levels that need not fit together,
    // while the parent ordinals always describe the right nesting.
    struct Case {
        const char* what;
        int32_t loopLevel, groupLevel, memberLevel;
    };
    const std::vector<Case> cases = {
        {"a loop deeper than its trigger", 5, 0, 1},
        {"a group deeper than its member", 0, 6, 1},
        {"members far below their loop and group", 0, 1, 9},
        {"everything at one level", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Template t;
        int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
        int32_t loop = t.Loop("L", "Loop", c.loopLevel, 0, ">1");
        int32_t a = t.Segment("AAA", "A", c.memberLevel, loop, "1", {{"A1"}});
        int32_t b = t.Segment("BBB", "B", c.memberLevel, loop, "1", {{"B1"}});
        t.Members(loop, {a, b});
        int32_t group = t.Loop("ALL", "All", c.groupLevel, 0, ">1", KindAllGroup);
        int32_t x = t.Segment("XXX", "X", c.memberLevel, group, "1", {{"X1"}});
        int32_t y = t.Segment("YYY", "Y", c.memberLevel, group, "1", {{"Y1"}});
        t.Members(group, {x, y});
        int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
        t.Message("T_850", std::nullopt);
        // The second AAA and the second XXX each start a new occurrence, so arrays are closed and
        // continued under these levels as well, not only opened.
        const std::string document = RunMessage(
            t, st, se, {{"AAA*a1", a}, {"BBB*b1", b}, {"AAA*a2", a}, {"XXX*x1", x}, {"YYY*y1", y}, {"XXX*x2", x}});
        EXPECT_EQ(JsonProblem(document), std::nullopt) << document;
        // The exact layout for such levels is left open. What must hold is that each value appears
        // as a quoted string somewhere in a well-formed document.
        for (const char* value : {"a1", "b1", "a2", "x1", "y1", "x2"})
            EXPECT_NE(document.find('"' + std::string(value) + '"'), std::string::npos) << value << " " << document;
    }
}

TEST(JWriterTest, TransactionSetWithoutSE) {
    // The two messages get different models, so the result shows that an unfinished set is closed
    // with its own model and not with that of the set after it.
    WorkedExample t;
    t.Message("T_A", "MA");
    t.Message("T_B", "MB");
    const std::string head = R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[)";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> after;
        std::string expected;
    };
    // Whatever ends the set, "Model" is still added as its last member and no SE member is made
    // up. When nothing follows at all, End closes the set, the group and the interchange, and "GE"
    // and "IEA" stay absent.
    std::vector<Case> cases = {
        {"followed by ST", {{"ST*2", t.st}, {"SE", t.se}, {"GE", kGE}, {"IEA", kIEA}},
         head + R"({"ST":{"ST01":"1"},"AAA":{"A1":"x"},"Model":"MA"},{"ST":{"ST01":"2"},"SE":{},"Model":"MB"}],"GE":{}}],"IEA":{}}])"},
        {"followed by GE", {{"GE", kGE}, {"IEA", kIEA}},
         head + R"({"ST":{"ST01":"1"},"AAA":{"A1":"x"},"Model":"MA"}],"GE":{}}],"IEA":{}}])"},
        {"followed by the end", {},
         head + R"({"ST":{"ST01":"1"},"AAA":{"A1":"x"},"Model":"MA"}]}]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed feed(*t.set);
        feed.Write("ISA", kISA);
        feed.Write("GS", kGS);
        feed.Write("ST*1", t.st, "T_A");
        feed.Write("AAA*x", t.aaa);
        // Finding "ST" at position 0 is a prefix test, so only the ST segment carries a message
        // id. The other segments pass none, as in a normal feed.
        for (auto& [text, ordinal] : c.after) feed.Write(text, ordinal, text.rfind("ST", 0) == 0 ? "T_B" : std::optional<std::string_view>());
        EXPECT_EQ(feed.End(), c.expected);
    }
}

TEST(JWriterTest, EnvelopeOutOfOrderStaysWellFormed) {
    WorkedExample t;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> segments;
        std::string expected;
    };
    // Kept apart from the brackets because an interchange without ISA still begins with these two
    // members.
    const std::string delimiters = R"("SegmentDelimiter":"~","DataElementDelimiter":"*")";
    // A segment that arrives without its container opens the containers it needs. GE alone creates
    // a group with an empty "Transactions", a second IEA creates an interchange without "ISA", and
    // a segment after SE starts a transaction object with no "ST" and a null model.
    std::vector<Case> cases = {
        {"GE without group", {{"ISA", kISA}, {"GE*1", kGE}, {"IEA", kIEA}},
         "[{" + delimiters + R"(,"ISA":{},"Groups":[{"Transactions":[],"GE":{"NumberOfIncludedSets_1":"1"}}],"IEA":{}}])"},
        {"IEA twice", {{"ISA", kISA}, {"IEA", kIEA}, {"IEA*2", kIEA}},
         "[{" + delimiters + R"(,"ISA":{},"Groups":[],"IEA":{}},{)" + delimiters +
             R"(,"Groups":[],"IEA":{"NumberOfIncludedGroups_1":"2"}}])"},
        {"ST without GS", {{"ISA", kISA}, {"ST", t.st}, {"SE", t.se}},
         "[{" + delimiters + R"(,"ISA":{},"Groups":[{"Transactions":[{"ST":{},"SE":{},"Model":null}]}]}])"},
        {"segment after SE", {{"ISA", kISA}, {"GS", kGS}, {"ST", t.st}, {"SE", t.se}, {"AAA*1", t.aaa}},
         "[{" + delimiters + R"(,"ISA":{},"Groups":[{"GS":{},"Transactions":[{"ST":{},"SE":{},"Model":null},{"AAA":{"A1":"1"},"Model":null}]}]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed feed(*t.set);
        // The message id is chosen by ordinal and given only to ST. The AAA that follows SE
        // therefore starts its object without one.
        for (auto& [text, ordinal] : c.segments) feed.Write(text, ordinal, ordinal == t.st ? "T_850" : std::optional<std::string_view>());
        EXPECT_EQ(feed.End(), c.expected);
    }
}

// Every TA1 reaches the document where it arrived, and no name repeats: the
// first one right after ISA is the interchange's "TA1" member; any other is
// an object of its own in the array open there, "Transactions" inside a
// group, "Groups" outside one. A group is never split.
TEST(JWriterTest, EachTA1StaysWhereItArrived) {
    WorkedExample t;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> segments;
        std::string expected;
    };
    // Includes the opening bracket of the outer array. Where this interchange comes second in the
    // document, the case cuts the bracket off with substr(1).
    const std::string head = R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},)";
    const std::string message = R"({"ST":{},"SE":{},"Model":null})";
    // The deciding state is what is open when TA1 arrives. After ISA alone it is a member of the
    // interchange; once that name is used or a group has gone by, it becomes an object in the open
    // array. With no interchange open it starts one, which a following ISA does not join but
    // replaces with a new one.
    std::vector<Case> cases = {
        {"right after ISA", {{"ISA", kISA}, {"TA1*1", kTA1}, {"IEA", kIEA}},
         head + R"("TA1":{"InterchangeControlNumber_1":"1"},"Groups":[],"IEA":{}}])"},
        {"right after ISA, before a group", {{"ISA", kISA}, {"TA1*1", kTA1}, {"GS", kGS}, {"GE", kGE}, {"IEA", kIEA}},
         head + R"("TA1":{"InterchangeControlNumber_1":"1"},"Groups":[{"GS":{},"Transactions":[],"GE":{}}],"IEA":{}}])"},
        {"two after ISA", {{"ISA", kISA}, {"TA1*1", kTA1}, {"TA1*2", kTA1}, {"IEA", kIEA}},
         head + R"("TA1":{"InterchangeControlNumber_1":"1"},"Groups":[{"TA1":{"InterchangeControlNumber_1":"2"}}],"IEA":{}}])"},
        {"after a group", {{"ISA", kISA}, {"GS", kGS}, {"ST", t.st}, {"SE", t.se}, {"GE", kGE}, {"TA1*1", kTA1}, {"IEA", kIEA}},
         head + R"("Groups":[{"GS":{},"Transactions":[)" + message +
             R"(],"GE":{}},{"TA1":{"InterchangeControlNumber_1":"1"}}],"IEA":{}}])"},
        {"between groups", {{"ISA", kISA}, {"GS", kGS}, {"GE", kGE}, {"TA1", kTA1}, {"GS", kGS}, {"IEA", kIEA}},
         head + R"("Groups":[{"GS":{},"Transactions":[],"GE":{}},{"TA1":{}},{"GS":{},"Transactions":[]}],"IEA":{}}])"},
        {"right after GS", {{"ISA", kISA}, {"GS", kGS}, {"TA1*1", kTA1}, {"ST", t.st}, {"SE", t.se}, {"GE", kGE}, {"IEA", kIEA}},
         head + R"("Groups":[{"GS":{},"Transactions":[{"TA1":{"InterchangeControlNumber_1":"1"}},)" + message +
             R"(],"GE":{}}],"IEA":{}}])"},
        {"before GE", {{"ISA", kISA}, {"GS", kGS}, {"ST", t.st}, {"SE", t.se}, {"TA1*1", kTA1}, {"GE", kGE}, {"IEA", kIEA}},
         head + R"("Groups":[{"GS":{},"Transactions":[)" + message +
             R"(,{"TA1":{"InterchangeControlNumber_1":"1"}}],"GE":{}}],"IEA":{}}])"},
        {"inside a transaction set, which it ends",
         {{"ISA", kISA}, {"GS", kGS}, {"ST", t.st}, {"AAA*1", t.aaa}, {"TA1", kTA1}, {"GE", kGE}, {"IEA", kIEA}},
         head + R"("Groups":[{"GS":{},"Transactions":[{"ST":{},"AAA":{"A1":"1"},"Model":null},{"TA1":{}}],"GE":{}}],"IEA":{}}])"},
        {"before any ISA", {{"TA1*1", kTA1}, {"ISA", kISA}, {"IEA", kIEA}},
         R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","TA1":{"InterchangeControlNumber_1":"1"},"Groups":[]},)" +
             head.substr(1) + R"("Groups":[],"IEA":{}}])"},
        {"after IEA", {{"ISA", kISA}, {"IEA", kIEA}, {"TA1*1", kTA1}},
         head + R"("Groups":[],"IEA":{}},{"SegmentDelimiter":"~","DataElementDelimiter":"*",)"
                R"("TA1":{"InterchangeControlNumber_1":"1"},"Groups":[]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed feed(*t.set);
        for (auto& [text, ordinal] : c.segments) feed.Write(text, ordinal, ordinal == t.st ? "T_850" : std::optional<std::string_view>());
        const std::string document = feed.End();
        EXPECT_EQ(document, c.expected);
        // Also guards the placement between array entries, where a missing or doubled comma would
        // show up.
        EXPECT_EQ(JsonProblem(document), std::nullopt);
    }
}

// With rule "ST" the transaction sets become parts and a TA1 between them
// stays in the document's "Transactions" array.
TEST(JWriterSplitTest, TA1BetweenTransactionSetsStaysInTheDocument) {
    WorkedExample t;
    // The values are loop id, segment id and depth, in that order. No loop id means that the rule
    // applies whatever the loop.
    Feed feed(*t.set, Splitter{std::nullopt, "ST", 0});
    feed.Write("ISA", kISA);
    feed.Write("GS", kGS);
    feed.Write("ST*1", t.st, "T_850");
    // The part is complete only with SE, so the call that writes SE returns it. It is the bare
    // transaction object, without the envelope or the outer array.
    EXPECT_EQ(feed.Write("SE", t.se), R"({"ST":{"ST01":"1"},"SE":{},"Model":null})");
    // Nothing is published here: the TA1 belongs to the document and shows up only in the text
    // from End.
    EXPECT_EQ(feed.Write("TA1*1", kTA1), "");
    feed.Write("ST*2", t.st, "T_850");
    EXPECT_EQ(feed.Write("SE", t.se), R"({"ST":{"ST01":"2"},"SE":{},"Model":null})");
    feed.Write("GE", kGE);
    EXPECT_EQ(feed.End(), R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},)"
                          R"("Transactions":[{"TA1":{"InterchangeControlNumber_1":"1"}}],"GE":{}}]}])");
}

TEST(JWriterTest, EndIsIdempotent) {
    WorkedExample t;
    Feed feed(*t.set);
    feed.Write("ISA", kISA);
    // The first End adds the closing brackets. The second must return the same text and not close
    // anything again. "Groups":[] is present although no group ever came.
    std::string first = feed.End();
    EXPECT_EQ(feed.End(), first);
    EXPECT_EQ(first, R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[]}])");
}

// A repeatable element, composite or component keeps its template's shape,
// an array, in an interchange that declares no repetition separator: the
// whole value is its one repetition, delimiters of other interchanges and
// all. An empty value stays absent.
TEST(JWriterTest, RepeatableValuesWithoutARepetitionSeparator) {
    // R is a repeatable element, C a repeatable composite with a repeatable component, and P a
    // single composite whose only component is repeatable.
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    int32_t a = t.Segment("AAA", "A", 0, 0, "1",
                          {{"R", ">1"}, {"C", ">1", {{"K1"}, {"K2", ">1"}}}, {"P", "1", {{"L1", "3"}}}});
    int32_t se = t.Segment("SE", "SE", 0, 0, "1", {});
    t.Message("T_850", std::nullopt);
    // Each row gives one segment text with the members expected for both kinds of interchange, so
    // the two results can be compared directly.
    const struct {
        const char* segment;
        const char* without;  // no repetition separator
        const char* with;     // '^'
    } cases[] = {
        {"AAA*a^b*x:y^z*p:q^r", R"("A":{"R":["a^b"],"C":[{"K1":"x","K2":["y^z"]}],"P":{"L1":["p"]}},)",
         R"("A":{"R":["a","b"],"C":[{"K1":"x","K2":["y"]},{"K1":"z"}],"P":{"L1":["p"]}},)"},
        {"AAA*^", R"("A":{"R":["^"]},)", R"("A":{"R":[]},)"},
        {"AAA***x", R"("A":{"P":{"L1":["x"]}},)", R"("A":{"P":{"L1":["x"]}},)"},
        {"AAA**", R"("A":{},)", R"("A":{},)"},
    };
    // In the first row the caret in "x:y^z" is plain data without a separator, giving K2 the value
    // "y^z". With one, it splits the composite C first, into "x:y" and "z", so z becomes the K1 of
    // a second object. In P, "q^r" is dropped both times because P defines only one component.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(RunMessage(t, st, se, {{c.segment, a}}, false), Body(c.without));
        EXPECT_EQ(RunMessage(t, st, se, {{c.segment, a}}, true), Body(c.with));
    }
}

TEST(JWriterTest, WriteFailures) {
    Template t;
    int32_t st = t.Segment("ST", "ST", 0, 0, "1", {});
    // The name "X" is required by the constructor but never reaches the term, because unnamed is
    // set on the next line.
    Template::Field unnamed{"X"};
    unnamed.unnamed = true;
    int32_t a = t.Segment("AAA", "A", 0, 0, "1", {unnamed, {"R", ">1"}, {"C", "1", {{"K"}}}});
    t.Message("T_850", std::nullopt);
    {
        Feed feed(*t.set);
        feed.Write("ST", st, "T_850");
        // Thrown as soon as a value has to be written for the element that has no name. Building
        // the template and writing ST both succeed before that.
        EXPECT_THROW(feed.Write("AAA*1", a), ArgumentNullError);
    }
    {
        Separators separators = X12Separators();
        // Removing the component separator does no harm until a composite has a value to cut up,
        // so ST is still written normally.
        separators.ComponentDataElement.reset();
        JWriter writer(separators, std::nullopt);
        writer.Begin();
        writer.WriteX12("ST", st, t.set.get(), std::nullopt, "T_850");
        try {
            // The first two fields are empty, so the element without a name is passed over and the
            // error comes from the composite in third place.
            writer.WriteX12("AAA***k", a, t.set.get(), std::nullopt, std::nullopt);
            // Reached only if nothing was thrown, which would otherwise let the test pass without
            // checking the argument's name.
            FAIL();
        } catch (const ArgumentNullError& e) {
            EXPECT_EQ(e.Argument, "ComponentDataElement");
        }
    }
    {
        JWriter writer(X12Separators(), std::nullopt);
        // The format set is required even for the first segment, because the ordinal means nothing
        // without it.
        EXPECT_THROW(writer.WriteX12("ST", st, nullptr, std::nullopt, std::nullopt), ArgumentNullError);
    }
    for (const int32_t kind : {KindElement, KindComposite}) {
        // A segment handed over at a term of another kind.
        const int32_t marked = t.Segment("N1", "N1", 0, 0, "1", {{"N101"}});
        // The segment definition stays in place and only the kind of its term is changed, so the
        // error comes from the term's kind and not from a missing definition.
        t.set->Terms->Find(marked)->T = kind;
        Feed feed(*t.set);
        feed.Write("ST", st, "T_850");
        try {
            feed.Write("N1*x", marked);
            FAIL() << kind;
        } catch (const std::runtime_error& e) {
            // The message holds both the number of the kind and the segment's tag, and the test
            // fixes its exact wording.
            EXPECT_EQ(std::string(e.what()), "Unexpected term type " + std::to_string(kind) + " for segment N1");
        }
    }
}

// --- splitting --------------------------------------------------------------

TEST(JWriterSplitTest, RuleSTOverThreeTransactionSetsInTwoGroups) {
    WorkedExample t;
    Splitter rule;
    rule.SegmentId = "ST";
    Feed feed(*t.set, rule);
    std::vector<std::string> parts;
    // An empty result means that the segment completed no part, so only real parts are collected,
    // in the order in which they were handed out.
    auto write = [&](const char* text, int32_t ordinal, std::optional<std::string_view> id = std::nullopt) {
        std::string json = feed.Write(text, ordinal, id);
        if (!json.empty()) parts.push_back(json);
    };
    write("ISA", kISA);
    write("GS*1", kGS);
    write("ST*1", t.st, "T_850");
    write("SE*1", t.se);
    write("", t.se);  // an empty segment text does not hand the part out again
    write("ST*2", t.st, "T_850");
    write("BBB*b", t.bbb);
    write("SE*2", t.se);
    write("GE*1", kGE);
    write("GS*2", kGS);
    write("ST*3", t.st, "T_850");
    write("SE*3", t.se);
    write("GE*2", kGE);
    write("IEA", kIEA);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], R"({"ST":{"ST01":"1"},"SE":{"SE01":"1"},"Model":null})");
    EXPECT_EQ(parts[1], R"({"ST":{"ST01":"2"},"Loop1000":[{"BBB":{"B1":"b"}}],"SE":{"SE01":"2"},"Model":null})");
    EXPECT_EQ(parts[2], R"({"ST":{"ST01":"3"},"SE":{"SE01":"3"},"Model":null})");
    // The envelope is written as usual, and each "Transactions" array is left empty where its sets
    // were taken out. Parts never reach the document a second time.
    EXPECT_EQ(feed.End(),
              R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[)"
              R"({"GS":{"CodeIdentifyingInformationType_1":"1"},"Transactions":[],"GE":{"NumberOfIncludedSets_1":"1"}},)"
              R"({"GS":{"CodeIdentifyingInformationType_1":"2"},"Transactions":[],"GE":{"NumberOfIncludedSets_1":"2"}}],"IEA":{}}])");
}

TEST(JWriterSplitTest, RuleSTLastTransactionSetWithoutSEStaysInTheDocument) {
    WorkedExample t;
    Splitter rule;
    rule.SegmentId = "ST";
    Feed feed(*t.set, rule);
    feed.Write("ISA", kISA);
    feed.Write("GS", kGS);
    // An empty answer while the set is open: ST starts the part but does not publish it.
    EXPECT_EQ(feed.Write("ST*1", t.st, "T_850"), "");
    EXPECT_EQ(feed.Write("AAA*x", t.aaa), "");
    // Without SE the part is never finished, so End leaves the set in the document, closed with
    // its "Model" like any other unfinished set.
    EXPECT_EQ(feed.End(),
              R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[)"
              R"({"ST":{"ST01":"1"},"AAA":{"A1":"x"},"Model":null}]}]}])");
}

// A: repeatable loop at the top; B: repeatable loop in A triggered by X; Y a
// segment of A after B.
struct NestedLoops : Template {
    // Loops are created before their children, and B before Y, so the ordinals follow the order in
    // which the segments may arrive. A's member list holds the ordinal of loop B itself, not those
    // of X and Z.
    NestedLoops() {
        st = Segment("ST", "ST", 0, 0, "1", {});
        a = Loop("LA", "A", 0, 0, ">1");
        aa = Segment("AAA", "AAA", 1, a, "1", {{"A1"}});
        b = Loop("LB", "B", 1, a, ">1");
        x = Segment("XXX", "X", 2, b, "1", {{"X1"}});
        z = Segment("ZZZ", "Z", 2, b, "1", {{"Z1"}});
        Members(b, {x, z});
        y = Segment("YYY", "Y", 1, a, "1", {{"Y1"}});
        Members(a, {aa, b, y});
        se = Segment("SE", "SE", 0, 0, "1", {});
        Message("T_850", std::nullopt);
    }
    int32_t st, a, aa, b, x, z, y, se;
};

// The parts in the order of publication, and the document that is left once they have been taken
// out.
struct SplitRun {
    std::vector<std::string> parts;
    std::string document;
};

// The splitting counterpart of RunMessage: the same bare envelope around the body, but each answer
// that is not empty is kept as a part.
SplitRun RunSplit(Template& t, const Splitter& rule, int32_t st, int32_t se,
                  const std::vector<std::pair<std::string, int32_t>>& body) {
    Feed feed(*t.set, rule);
    SplitRun run;
    auto write = [&](const std::string& text, int32_t ordinal, std::optional<std::string_view> id = std::nullopt) {
        std::string json = feed.Write(text, ordinal, id);
        if (!json.empty()) run.parts.push_back(json);
    };
    write("ISA", kISA);
    write("GS", kGS);
    write("ST", st, "T_850");
    for (auto& [text, ordinal] : body) write(text, ordinal);
    write("SE", se);
    write("GE", kGE);
    write("IEA", kIEA);
    // Read after the last segment. A part that is still open at this point would be in the
    // document and not in the list.
    run.document = feed.End();
    return run;
}

TEST(JWriterSplitTest, NestedLoopRule) {
    NestedLoops t;
    Splitter rule;
    rule.SegmentId = "XXX";
    // Depth is compared with the level of the trigger segment: XXX was defined at level 2, one
    // below loop B.
    rule.SegmentDepth = 2;
    SplitRun run = RunSplit(t, rule, t.st, t.se,
                            {{"AAA*1", t.aa}, {"XXX*1", t.x}, {"ZZZ*1", t.z}, {"XXX*2", t.x}, {"YYY*1", t.y},
                             {"AAA*2", t.aa}, {"XXX*3", t.x}});
    // Three different segments end the parts: the next XXX, the YYY that lies outside loop B, and
    // SE. Z is in the first part because it arrived before the second XXX.
    ASSERT_EQ(run.parts.size(), 3u);
    EXPECT_EQ(run.parts[0], R"({"X":{"X1":"1"},"Z":{"Z1":"1"}})");
    EXPECT_EQ(run.parts[1], R"({"X":{"X1":"2"}})");
    EXPECT_EQ(run.parts[2], R"({"X":{"X1":"3"}})");
    // The sibling Y after B stays in the document, not in the part.
    EXPECT_EQ(run.document, Body(R"("A":[{"AAA":{"A1":"1"},"B":[],"Y":{"Y1":"1"}},{"AAA":{"A1":"2"},"B":[]}],)"));
}

TEST(JWriterSplitTest, TopLevelLoopRuleEndsEachPartWithItsOccurrence) {
    WorkedExample t;
    Splitter rule;
    rule.SegmentId = "BBB";
    rule.SegmentDepth = 1;
    // This is the id given to the loop as its tag, not the name "Loop1000" under which it appears
    // in the JSON.
    rule.LoopId = "L1000";
    // The second BBB ends the first part. CCC belongs to the same occurrence as the second BBB and
    // goes into that part, which SE then ends.
    SplitRun run = RunSplit(t, rule, t.st, t.se, {{"BBB*1", t.bbb}, {"BBB*2", t.bbb}, {"CCC*3", t.ccc}});
    ASSERT_EQ(run.parts.size(), 2u);
    EXPECT_EQ(run.parts[0], R"({"BBB":{"B1":"1"}})");
    EXPECT_EQ(run.parts[1], R"({"BBB":{"B1":"2"},"CCC":{"C1":"3"}})");
    EXPECT_EQ(run.document, R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[)"
                            R"({"ST":{},"Loop1000":[],"SE":{},"Model":null}],"GE":{}}],"IEA":{}}])");
}

// A split loop's second run in one object keeps its parts, and the array it
// leaves in the document takes the next free name.
TEST(JWriterSplitTest, RenamedSplitArrayStillStartsItsPart) {
    WorkedExample t;
    // AAA interrupts the loop, so the last BBB opens a new run of it. The rule still matches, even
    // though the array left behind is now called "Loop1000_2".
    SplitRun run = RunSplit(t, Splitter{std::string("L1000"), "BBB", 1}, t.st, t.se,
                            {{"BBB*1", t.bbb}, {"AAA*2", t.aaa}, {"BBB*3", t.bbb}});
    ASSERT_EQ(run.parts.size(), 2u);
    EXPECT_EQ(run.parts[0], R"({"BBB":{"B1":"1"}})");
    EXPECT_EQ(run.parts[1], R"({"BBB":{"B1":"3"}})");
    EXPECT_EQ(run.document, Body(R"("Loop1000":[],"AAA":{"A1":"2"},"Loop1000_2":[],)"));
}

TEST(JWriterSplitTest, RulesThatNeverMatchGiveTheWholeDocument) {
    NestedLoops t;
    std::vector<std::pair<std::string, int32_t>> body = {
        {"AAA*1", t.aa}, {"XXX*1", t.x}, {"ZZZ*1", t.z}, {"YYY*1", t.y}};
    // A rule for a tag that does not occur serves as the baseline: no parts, and the same document
    // as without splitting.
    SplitRun plain = RunSplit(t, Splitter{std::nullopt, "NONE", 0}, t.st, t.se, body);
    struct Case {
        const char* what;
        Splitter rule;
    };
    // Each rule misses in exactly one respect. ZZZ has the right depth but is not the first member
    // of its loop, and the other three differ from the matching rule for XXX in loop id, depth or
    // letter case.
    std::vector<Case> cases = {
        {"segment that is not its loop's trigger", {std::nullopt, "ZZZ", 2}},
        {"other loop id", {std::string("OTHER"), "XXX", 2}},
        {"other depth", {std::nullopt, "XXX", 1}},
        {"tag in other case", {std::nullopt, "xxx", 2}},
    };
    EXPECT_TRUE(plain.parts.empty());
    EXPECT_EQ(plain.document,
              Body(R"("A":[{"AAA":{"A1":"1"},"B":[{"X":{"X1":"1"},"Z":{"Z1":"1"}}],"Y":{"Y1":"1"}}],)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitRun run = RunSplit(t, c.rule, t.st, t.se, body);
        EXPECT_TRUE(run.parts.empty());
        // A rule that nearly matches must not leave traces either, such as an emptied array or a
        // renamed member.
        EXPECT_EQ(run.document, plain.document);
    }
}

TEST(JWriterSplitTest, LoopPartOpenAtEndStaysInTheDocument) {
    NestedLoops t;
    // The same rule as in the nested loop test, but here no later segment ends the occurrence of
    // B.
    Splitter rule{std::nullopt, "XXX", 2};
    Feed feed(*t.set, rule);
    feed.Write("ISA", kISA);
    feed.Write("GS", kGS);
    feed.Write("ST", t.st, "T_850");
    feed.Write("AAA*1", t.aa);
    EXPECT_EQ(feed.Write("XXX*1", t.x), "");
    // End closes the unfinished part in place, so X stays inside the "B" array and is not lost.
    // With no SE, GE or IEA, the document ends with "Model" and closing brackets only.
    EXPECT_EQ(feed.End(),
              R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":{},"Groups":[{"GS":{},"Transactions":[)"
              R"({"ST":{},"A":[{"AAA":{"A1":"1"},"B":[{"X":{"X1":"1"}}]}],"Model":null}]}]}])");
}

TEST(SplitterTest, IsMatch) {
    // The arguments of IsMatch are segment id, depth and loop id. While the rule names no loop,
    // the third one is ignored.
    Splitter rule{std::nullopt, "HL", 2};
    EXPECT_TRUE(rule.IsMatch("HL", 2, ""));
    EXPECT_TRUE(rule.IsMatch("HL", 2, "2000"));
    EXPECT_FALSE(rule.IsMatch("HL", 1, ""));
    EXPECT_FALSE(rule.IsMatch("hl", 2, ""));
    rule.LoopId = "2000";
    EXPECT_TRUE(rule.IsMatch("HL", 2, "2000"));
    // Loop ids are compared whole: "2000" does not match "2000A", although one begins with the
    // other.
    EXPECT_FALSE(rule.IsMatch("HL", 2, "2000A"));
    EXPECT_FALSE(rule.IsMatch("HL", 2, ""));
    // An empty loop id in the rule counts as none given, so any loop matches again.
    rule.LoopId = "";
    EXPECT_TRUE(rule.IsMatch("HL", 2, "anything"));
}

}  // namespace

namespace {

// The loop-rule walk-through: A with B, B, then A with B. Each B occurrence
// is a part, handed out right after the segment that closes it: the second
// B's trigger, the next A's trigger, and SE.
TEST(JWriterSplitTest, EachLoopPartIsHandedOutByTheSegmentThatClosesIt) {
    NestedLoops t;
    Feed feed(*t.set, Splitter{std::nullopt, "XXX", 2});
    feed.Write("ISA", kISA);
    feed.Write("GS", kGS);
    EXPECT_EQ(feed.Write("ST", t.st, "T_850"), "");
    EXPECT_EQ(feed.Write("AAA*1", t.aa), "");
    EXPECT_EQ(feed.Write("XXX*1", t.x), "");
    // The answer belongs to the occurrence before this one: X1 is "1" although the segment just
    // written carries "2", which is already the start of the next part.
    EXPECT_EQ(feed.Write("XXX*2", t.x), R"({"X":{"X1":"1"}})");
    EXPECT_EQ(feed.Write("ZZZ*2", t.z), "");
    // AAA is not in loop B at all. It starts the next occurrence of A, which closes B on the way
    // and so completes the part with both X and Z.
    EXPECT_EQ(feed.Write("AAA*2", t.aa), R"({"X":{"X1":"2"},"Z":{"Z1":"2"}})");
    EXPECT_EQ(feed.Write("XXX*3", t.x), "");
    EXPECT_EQ(feed.Write("SE", t.se), R"({"X":{"X1":"3"}})");
    // The last part was already returned with SE and is not handed out again by the segments after
    // it.
    EXPECT_EQ(feed.Write("GE", kGE), "");
    EXPECT_EQ(feed.Write("IEA", kIEA), "");
    EXPECT_EQ(feed.End(), Body(R"("A":[{"AAA":{"A1":"1"},"B":[]},{"AAA":{"A1":"2"},"B":[]}],)"));
}

}  // namespace
