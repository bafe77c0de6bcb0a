/*
 * Feeds JSON documents to the default context and checks the format set it builds. One broad
 * document covers the record kinds, small ones pin the rules for names, duplicates, keys and
 * nulls, and a table of bad documents pins the fault reported for each. The last test reads
 * project files and checks that their tables agree with each other. The helpers at the top turn
 * optional lists and tables into plain vectors for comparison.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "formats/FSetContext.h"

using namespace Rov::Uridodu;

namespace {

std::unique_ptr<FSet> ReadDoc(std::string_view doc) { return FSetContext::Default().Read(doc); }

// An absent list becomes an empty vector here, so a comparison through this helper can't tell the
// two apart. Tests that care about absence check the optional itself.
std::vector<int32_t> Ints(const OrdinalList& list) { return list ? *list : std::vector<int32_t>{}; }
std::vector<std::string> Texts(const TextSet& set) { return set ? *set : std::vector<std::string>{}; }

template <class Table>
std::vector<typename Table::Entry::first_type> Keys(const Table& table) {
    // Keys are collected in iteration order, so comparing with an expected vector also checks the
    // order of the table, not just its content.
    std::vector<typename Table::Entry::first_type> keys;
    for (const auto& entry : table) keys.push_back(entry.first);
    return keys;
}

// A small transaction-set document touching every record and member kind.
constexpr const char* kDocument = R"({
  "Codes": {"-1093379074": {"C": ",00,01,", "P": null}, "12": {"C": ""}},
  "Elements": {"-1093379074": {"Tag": "I01", "Min": 2, "Max": 2, "T": "X12_ID_I01"}},
  "Composites": {"40": {"Tag": "C040", "Rules": ["P0102", "P0102", "C0304"], "S": [41, 42]}},
  "Segments": {"+0030": {"Tag": "BEG", "FC": 12, "SC": 0, "Rules": null, "SeqC": "1,0", "S": [31, 31, 32]}},
  "Groups": {"60": {"Tag": "N1", "S": [30]}},
  "Messages": {"850_004010ASCX12": {"Format": "X12", "Version": "004010", "Model": "m",
                                     "Type": "850", "S": [30, 60]}},
  "Terms": {"30": {"Id": 30, "L": 0, "T": 5, "O": 30, "P": 2, "U": "M", "R": ">1", "D": "BEG", "PId": -1},
            "31": {"PId": 30, "D": null, "U": "\u00e9", "O": 31, "T": 2, "Id": -1093379074, "L": 1}},
  "Rules": [{"Id": 3, "SubRules": [{"Elements": [30, 1]}, {"Elements": [31, 2, 2]}]}, {"Id": 1}],
  "OrdinalIndex": 99
})";

}  // namespace

TEST(FSetContext, BindsEveryRecord) {
    const auto set = ReadDoc(kDocument);
    ASSERT_TRUE(set);

    ASSERT_TRUE(set->Codes);
    EXPECT_EQ(Keys(*set->Codes), (std::vector<int32_t>{-1093379074, 12}));
    EXPECT_EQ(set->Codes->Find(-1093379074)->C, ",00,01,");
    // A null text is absent, while the empty text of entry 12 is present and empty.
    EXPECT_FALSE(set->Codes->Find(-1093379074)->P);
    EXPECT_EQ(set->Codes->Find(12)->C, "");

    const Element& element = *set->Elements->Find(-1093379074);
    EXPECT_EQ(element.Tag, "I01");
    EXPECT_EQ(element.Min, 2);
    EXPECT_EQ(element.Max, 2);
    EXPECT_EQ(element.T, "X12_ID_I01");

    const Composite& composite = *set->Composites->Find(40);
    EXPECT_EQ(composite.Tag, "C040");
    // Rules act as a set, so the second "P0102" is dropped, and the order of first appearance
    // stays.
    EXPECT_EQ(Texts(composite.Rules), (std::vector<std::string>{"P0102", "C0304"}));
    EXPECT_EQ(Ints(composite.S), (std::vector<int32_t>{41, 42}));

    // The document spells this key "+0030"; a sign and leading zeros don't matter because keys are
    // stored by value.
    const Segment& segment = *set->Segments->Find(30);
    EXPECT_EQ(segment.Tag, "BEG");
    EXPECT_EQ(segment.FC, 12);
    EXPECT_EQ(segment.SC, 0);
    EXPECT_FALSE(segment.Rules);
    EXPECT_EQ(segment.SeqC, "1,0");
    // Ordinals are a plain list, so the repeated 31 survives, unlike repeated rules.
    EXPECT_EQ(Ints(segment.S), (std::vector<int32_t>{31, 31, 32}));

    EXPECT_EQ(set->Groups->Find(60)->Tag, "N1");
    const Message& message = *set->Messages->Find("850_004010ASCX12");
    EXPECT_EQ(message.Format, "X12");
    EXPECT_EQ(message.Version, "004010");
    EXPECT_EQ(message.Model, "m");
    EXPECT_EQ(message.Type, "850");
    EXPECT_EQ(Ints(message.S), (std::vector<int32_t>{30, 60}));

    const Term& term = *set->Terms->Find(30);
    EXPECT_EQ(term.Id, 30);
    EXPECT_EQ(term.L, 0);
    EXPECT_EQ(term.T, 5);
    EXPECT_EQ(term.O, 30);
    EXPECT_EQ(term.P, 2);
    EXPECT_EQ(term.U, u'M');
    EXPECT_EQ(term.R, ">1");
    EXPECT_EQ(term.D, "BEG");
    EXPECT_EQ(term.PId, -1);
    // This term lists its members in another order than term 30. Its Id equals the key of element
    // I01 above, while O equals its own key, 31, so the two must not be mixed up.
    const Term& element_term = *set->Terms->Find(31);
    EXPECT_EQ(element_term.Id, -1093379074);
    EXPECT_EQ(element_term.U, u'\u00e9');
    // D is null and R is missing in the document; both end up absent. The missing integer P reads
    // as 0.
    EXPECT_FALSE(element_term.D);
    EXPECT_FALSE(element_term.R);
    EXPECT_EQ(element_term.P, 0);

    ASSERT_TRUE(set->Rules);
    ASSERT_EQ(set->Rules->size(), 2u);
    // The list holds pointers, hence the second dereference. Entries keep document order, so Id 3
    // comes before Id 1.
    const Rule& rule = *(*set->Rules)[0];
    EXPECT_EQ(rule.Id, 3);
    ASSERT_EQ(rule.SubRules.size(), 2u);
    EXPECT_EQ(rule.SubRules[0].Elements, (std::vector<int32_t>{30, 1}));
    EXPECT_EQ(rule.SubRules[1].Elements, (std::vector<int32_t>{31, 2, 2}));
    // A rule without a SubRules member gets an empty vector, as this field has no absent state of
    // its own.
    EXPECT_TRUE((*set->Rules)[1]->SubRules.empty());

    EXPECT_EQ(set->OrdinalIndex, 99);
    EXPECT_FALSE(set->Format);
}

TEST(FSetContext, MemberRules) {
    // Members in another order read to the same set.
    {
        const auto set = ReadDoc(
            R"({"OrdinalIndex": 5, "Terms": {"1": {"U": "O", "O": 1}}, "Codes": {"1": {"P": "p", "C": ",A,"}}})");
        EXPECT_EQ(set->OrdinalIndex, 5);
        EXPECT_EQ(set->Terms->Find(1)->U, u'O');
        EXPECT_EQ(set->Codes->Find(1)->C, ",A,");
        EXPECT_FALSE(set->Elements);
        EXPECT_FALSE(set->Rules);
    }
    // Names are exact; unknown members are skipped whole, however nested.
    {
        // The lower-case "codes" doesn't match, and the "Codes" nested in the unknown member isn't
        // bound to the root. The number 2.5e9 would not fit an int32, yet it passes because
        // skipped values are never converted.
        const auto set = ReadDoc(R"({"Format": "X12", "codes": {"x": 1},
            "Extra": {"a": [1, {"b": [null, "s", 2.5e9]}], "Codes": {}},
            "Elements": {"7": {"tag": "I01", "Tag": "I02", "Other": [[{}]]}}})");
        EXPECT_FALSE(set->Format);
        EXPECT_FALSE(set->Codes);
        EXPECT_EQ(set->Elements->Find(7)->Tag, "I02");
    }
    {
        const auto set = ReadDoc(R"({"Elements": {"7": {"tag": "I01"}}})");
        EXPECT_FALSE(set->Elements->Find(7)->Tag);
    }
    // A later member replaces the earlier value whole, null included.
    {
        // Replacement is not a merge: the second "Codes" drops entries 1 and 2 and leaves only 3.
        // It also works from null to a value, as "Terms" shows.
        const auto set = ReadDoc(R"({"Codes": {"1": {"C": "a"}, "2": {}}, "Codes": {"3": {"C": "b", "C": null}},
            "Segments": {"1": {"S": [1], "S": [2, 3], "Rules": ["x"], "Rules": null}},
            "Terms": null, "Terms": {"4": {"U": "M", "L": 1, "L": 2}}})");
        EXPECT_EQ(Keys(*set->Codes), (std::vector<int32_t>{3}));
        EXPECT_FALSE(set->Codes->Find(3)->C);
        EXPECT_EQ(Ints(set->Segments->Find(1)->S), (std::vector<int32_t>{2, 3}));
        EXPECT_FALSE(set->Segments->Find(1)->Rules);
        EXPECT_EQ(set->Terms->Find(4)->L, 2);
    }
    // Keys are integers by value: "7" and "007" are one entry, in the place of
    // the first, holding the later value. Signs and extreme values are keys.
    {
        const auto set = ReadDoc(R"({"Groups": {"7": {"Tag": "first"}, "-2147483648": {}, "+2147483647": {},
            "007": {"Tag": "second"}, "-0": {}}})");
        // "007" updates the entry made by "7" without moving it to the end, and "-0" becomes key
        // 0. The order is that of first appearance, not numeric.
        EXPECT_EQ(Keys(*set->Groups), (std::vector<int32_t>{7, INT32_MIN, INT32_MAX, 0}));
        EXPECT_EQ(set->Groups->Find(7)->Tag, "second");
    }
    // Message keys are exact texts: letter case makes another key.
    {
        const auto set = ReadDoc(R"({"Messages": {"850_a": {"Model": "1"}, "850_A": {}, "": {}, "850_a": {"Model": "2"}}})");
        // Text keys follow the same rule: the repeated "850_a" keeps its first place and takes the
        // later Model. The empty text is a valid key here, though integer tables refuse it.
        EXPECT_EQ(Keys(*set->Messages), (std::vector<std::string>{"850_a", "850_A", ""}));
        EXPECT_EQ(set->Messages->Find("850_a")->Model, "2");
    }
    // "U" holds exactly one UTF-16 unit after escapes are decoded.
    {
        const auto set = ReadDoc(R"({"Terms": {"1": {"U": "\u004D"}, "2": {}, "3": {"U": "\u20ac"}}})");
        EXPECT_EQ(set->Terms->Find(1)->U, u'M');
        // A missing U leaves the zero unit and is no error, whereas an explicit null is refused in
        // the table of bad documents below.
        EXPECT_EQ(set->Terms->Find(2)->U, 0);
        EXPECT_EQ(set->Terms->Find(3)->U, u'\u20ac');
    }
    // Rule sets keep the first of repeated texts, in first-seen order, also
    // when long; ordinal arrays keep repeats.
    {
        std::string rules = "[";
        // Forty entries cycle through R0 to R24, so R0 to R14 appear twice. The final "r0" differs
        // from "R0" by case and counts as new, giving 26 texts.
        for (int i = 0; i < 40; ++i) rules.append("\"R").append(std::to_string(i % 25)).append("\",");
        rules += "\"r0\"]";
        const auto set = ReadDoc(R"({"Segments": {"1": {"Rules": )" + rules + R"(, "S": [5, 5, -1]}}})");
        const auto texts = Texts(set->Segments->Find(1)->Rules);
        ASSERT_EQ(texts.size(), 26u);
        for (int i = 0; i < 25; ++i) EXPECT_EQ(texts[i], std::string("R").append(std::to_string(i)));
        EXPECT_EQ(texts[25], "r0");
        EXPECT_EQ(Ints(set->Segments->Find(1)->S), (std::vector<int32_t>{5, 5, -1}));
    }
    // null stands for an absent text, table, list or array.
    {
        // "Rules" comes twice, first null and then a list, so the later list must win. Its entries
        // put null one level deeper each time: at SubRules, then at Elements.
        const auto set = ReadDoc(R"({"Rules": null, "Codes": null, "Segments": {"1": {"S": null, "SeqC": null}},
            "Terms": {"1": {"D": null, "R": null}}, "Rules": [{"SubRules": null}, {"SubRules": [{"Elements": null}]}]})");
        EXPECT_FALSE(set->Codes);
        EXPECT_FALSE(set->Segments->Find(1)->S);
        EXPECT_FALSE(set->Terms->Find(1)->D);
        ASSERT_EQ(set->Rules->size(), 2u);
        EXPECT_TRUE((*set->Rules)[1]->SubRules[0].Elements.empty());
    }
}

TEST(FSetContext, NullDocumentIsNoFormatSet) {
    // A null document gives no set at all, while an empty object gives a set with nothing bound.
    // Callers must test the pointer before use.
    EXPECT_EQ(ReadDoc("null"), nullptr);
    EXPECT_EQ(ReadDoc(" \r\n\tnull\n "), nullptr);
    EXPECT_NE(ReadDoc("\t{ \"OrdinalIndex\" :\n1 }\r\n"), nullptr);
    // The same reader also accepts raw bytes, the form used for files below.
    const std::vector<uint8_t> bytes = {'{', '}'};
    EXPECT_NE(FSetContext::Default().Read(bytes), nullptr);
}

TEST(FSetContext, RefusesDocuments) {
    struct Case {
        const char* name;
        std::string doc;
        JsonFault fault;
    };
    // These names count the root object as one level: 63 nested arrays inside it make 64, and 64
    // arrays make 65.
    const std::string deep64 = std::string(63, '[') + std::string(63, ']');
    const std::string deep65 = std::string(64, '[') + std::string(64, ']');
    // Each document breaks a single rule, so the expected fault is unambiguous. A wrong kind where
    // an integer belongs gives NotInt32, but elsewhere it gives UnexpectedKind; null gives
    // NullNotAllowed only where the field or entry can't be absent. The same number can fail
    // differently by place: 2147483648 is NotInt32 as a value and InvalidIntegerKey as a key. The
    // escaped pair for U is one character but two UTF-16 units, so it is refused.
    const std::vector<Case> cases = {
        {"empty input", "", JsonFault::EmptyDocument},
        {"byte-order mark", "\xEF\xBB\xBF{}", JsonFault::ByteOrderMark},
        {"array root", "[]", JsonFault::UnexpectedKind},
        {"string root", "\"SECRET\"", JsonFault::UnexpectedKind},
        {"number root", "5", JsonFault::UnexpectedKind},
        {"second value", "{} {}", JsonFault::TrailingContent},
        {"value after null", "null null", JsonFault::TrailingContent},
        {"comment", "{\"OrdinalIndex\": 1 /* SECRET */}", JsonFault::ExpectedSeparator},
        {"trailing comma", "{\"Codes\": {\"1\": {},}}", JsonFault::ExpectedPropertyName},
        {"nesting 65 inside a skipped member", "{\"SECRET\": " + deep65 + "}", JsonFault::TooDeep},
        {"quoted integer", R"({"OrdinalIndex": "5"})", JsonFault::NotInt32},
        {"integer with fraction", R"({"OrdinalIndex": 5.0})", JsonFault::NotInt32},
        {"integer with exponent", R"({"Elements": {"1": {"Min": 1e1}}})", JsonFault::NotInt32},
        {"integer above range", R"({"Terms": {"1": {"O": 2147483648}}})", JsonFault::NotInt32},
        {"null integer", R"({"OrdinalIndex": null})", JsonFault::NullNotAllowed},
        {"key with fraction", R"({"Terms": {"1.0": {}}})", JsonFault::InvalidIntegerKey},
        {"key above range", R"({"Terms": {"2147483648": {}}})", JsonFault::InvalidIntegerKey},
        {"key below range", R"({"Codes": {"-2147483649": {}}})", JsonFault::InvalidIntegerKey},
        {"empty key", R"({"Codes": {"": {}}})", JsonFault::InvalidIntegerKey},
        {"sign only key", R"({"Codes": {"-": {}}})", JsonFault::InvalidIntegerKey},
        {"key with space", R"({"Codes": {" 1": {}}})", JsonFault::InvalidIntegerKey},
        {"key with letters", R"({"Codes": {"SECRET": {}}})", JsonFault::InvalidIntegerKey},
        {"empty U", R"({"Terms": {"1": {"U": ""}}})", JsonFault::NotOneCharacter},
        {"two-character U", R"({"Terms": {"1": {"U": "MO"}}})", JsonFault::NotOneCharacter},
        {"U beyond U+FFFF", R"({"Terms": {"1": {"U": "\ud83d\ude00"}}})", JsonFault::NotOneCharacter},
        {"null U", R"({"Terms": {"1": {"U": null}}})", JsonFault::NullNotAllowed},
        {"numeric U", R"({"Terms": {"1": {"U": 77}}})", JsonFault::UnexpectedKind},
        {"null record in table", R"({"Terms": {"1": null}})", JsonFault::NullNotAllowed},
        {"array as record", R"({"Terms": {"1": []}})", JsonFault::UnexpectedKind},
        {"array as table", R"({"Codes": []})", JsonFault::UnexpectedKind},
        {"null in ordinal array", R"({"Segments": {"1": {"S": [1, null]}}})", JsonFault::NullNotAllowed},
        {"string in ordinal array", R"({"Groups": {"1": {"S": ["1"]}}})", JsonFault::NotInt32},
        {"object as array", R"({"Groups": {"1": {"S": {}}}})", JsonFault::UnexpectedKind},
        {"null in rule set", R"({"Segments": {"1": {"Rules": ["a", null]}}})", JsonFault::NullNotAllowed},
        {"number in rule set", R"({"Composites": {"1": {"Rules": [1]}}})", JsonFault::UnexpectedKind},
        {"number as text", R"({"Elements": {"1": {"Tag": 5}}})", JsonFault::UnexpectedKind},
        {"null rule", R"({"Rules": [null]})", JsonFault::NullNotAllowed},
        {"null sub-rule", R"({"Rules": [{"SubRules": [null]}]})", JsonFault::NullNotAllowed},
        {"null sub-rule element", R"({"Rules": [{"SubRules": [{"Elements": [1, null]}]}]})",
         JsonFault::NullNotAllowed},
        {"rules as object", R"({"Rules": {}})", JsonFault::UnexpectedKind},
        {"invalid UTF-8 in a message key", "{\"Messages\": {\"\xC3\x28\": {}}}", JsonFault::InvalidUtf8},
        {"invalid UTF-8 in a text", "{\"Codes\": {\"1\": {\"C\": \"\xFF\"}}}", JsonFault::InvalidUtf8},
        {"raw control character", "{\"Codes\": {\"1\": {\"C\": \"a\x01\"}}}", JsonFault::ControlCharacter},
        {"invalid escape", R"({"Codes": {"1": {"C": "\q"}}})", JsonFault::InvalidEscape},
        {"unclosed", R"({"Codes": {"1": {"C": "SECRET")", JsonFault::UnexpectedEnd},
    };
    // The whole message must match: a fixed prefix, a plain description without quotes or
    // brackets, and a byte offset.
    const std::regex form(R"(Invalid JSON: [a-zA-Z0-9 ,.-]+ at byte offset [0-9]+\.)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadDoc(c.doc);
            // Reached only when the document was read without an exception. Only JsonError is
            // caught here, so any other exception type would fail the test.
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.Fault, c.fault) << e.what();
            const std::string message = e.what();
            EXPECT_TRUE(std::regex_match(message, form)) << message;
            // The pattern alone would let the word through, since it consists of letters. This
            // separate search proves that document content is not echoed in the message, be it a
            // key, a text or a comment.
            EXPECT_EQ(message.find("SECRET"), std::string::npos);
        }
    }
    // 64 levels are allowed, also inside a skipped member (the root is one).
    EXPECT_NE(ReadDoc("{\"skipped\": " + deep64 + "}"), nullptr);
}

TEST(FSetContext, ReadsProjectFixtures) {
    for (const char* name : {"850_004010.json", "856_004010.json"}) {
        SCOPED_TRACE(name);
        // Binary mode hands the reader the exact bytes of the file, with no line-end translation
        // on platforms that do it.
        std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(file) << "fixture missing";
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto set = FSetContext::Default().Read(bytes);
        ASSERT_TRUE(set);
        ASSERT_TRUE(set->Messages);
        // Without this, an empty table would let the ordinal loop below pass without checking
        // anything.
        ASSERT_FALSE(set->Messages->empty());
        // Both loops below dereference the terms, so the test stops here if the table is absent.
        ASSERT_TRUE(set->Terms);
        // Every ordinal a message or record names is a term of the set.
        for (const auto& [id, message] : *set->Messages)
            for (int32_t ordinal : Ints(message.S)) EXPECT_NE(set->Terms->Find(ordinal), nullptr) << ordinal;
        // Each term repeats its own table key in O, and the two must agree for every entry.
        for (const auto& [ordinal, term] : *set->Terms) EXPECT_EQ(term.O, ordinal);
        EXPECT_GT(set->OrdinalIndex, 0);
    }
}
