// Inputs whose interchanges are written with different delimiters: every
// interchange reads exactly as it would alone, and a later ISA that cannot
// be read is a parse error of its own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "validation/ValidationSet.h"
#include "validation/X12Validator.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"
#include "x12/X12Writer.h"
#include "ReaderFixtures.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

// How one interchange is written. The fixture uses "*", ":", "~" and a line
// feed, and no value of it holds any of the replacements.
struct Delimiters {
    Delimiters(std::string e = "*", std::string c = ":", std::string t = "~", std::string l = "\n",
               std::string r = "")
        : element(std::move(e)), component(std::move(c)), terminator(std::move(t)), lineEnd(std::move(l)),
          repetition(std::move(r)) {}
    std::string element, component, terminator, lineEnd;
    std::string repetition;  // empty: version 00401, which declares none
};

// The 850 fixture written with the given delimiters; with repeatBeg03,
// BEG03 holds two repetitions (for a template that makes it repeatable);
// with markN3, N301 starts with "*".
std::string Sample(const Delimiters& d, bool repeatBeg03 = false, bool markN3 = false) {
    std::string text = Fixture("850_sample.x12");
    if (!d.repetition.empty()) text.replace(text.find("*U*00401*"), 9, "*^*00501*");
    if (repeatBeg03) {
        for (std::size_t at = text.find("PO-100"); at != std::string::npos; at = text.find("PO-100", at + 1))
            text.insert(at + 7, "^ALT");
    }
    std::string out;
    for (char c : text) {
        switch (c) {
            case '*': out += d.element; break;
            case ':': out += d.component; break;
            case '~': out += d.terminator; break;
            case '\n': out += d.lineEnd; break;
            case '^': out += d.repetition; break;
            default: out += c;
        }
    }
    if (markN3) out.insert(out.find("N3" + d.element + "100") + 2 + d.element.size(), "*");
    return out;
}

// The fixture's segments, the number every interchange of Sample holds.
int SampleSegments() {
    const std::string text = Fixture("850_sample.x12");
    return static_cast<int>(std::count(text.begin(), text.end(), '~'));
}

struct Outcome {
    std::string json;                       // the document
    std::vector<std::string> parts;         // split parts, in order
    std::vector<std::pair<int, int>> errors;  // code, 1-based position
};

Outcome Read(const std::string& input, const std::shared_ptr<const IModelClient>& client,
            std::optional<Splitter> rule = std::nullopt) {
    ReadOptions options;
    options.Splitter = std::move(rule);
    X12Reader reader(input, client, OperationMode::Json, &options);
    Outcome out;
    while (reader.Read()) {
        const std::string_view part = reader.GetJson();
        if (!part.empty()) out.parts.emplace_back(part);
    }
    EXPECT_FALSE(reader.Read()) << "reading must stay ended";
    reader.Flush();
    out.json = reader.GetJson();
    if (const auto& errors = reader.ParseContext().Errors())
        for (const ErrorSet& e : *errors) out.errors.emplace_back(e.Code, e.Index);
    return out;
}

// What the interchanges give read one by one: their objects joined into one
// document, and their parts in order.
Outcome Alone(const std::vector<std::string>& interchanges, const std::shared_ptr<const IModelClient>& client,
              const std::optional<Splitter>& rule = std::nullopt) {
    Outcome joined;
    joined.json = "[";
    for (const std::string& text : interchanges) {
        Outcome one = Read(text, client, rule);
        EXPECT_TRUE(one.errors.empty()) << text;
        EXPECT_TRUE(one.json.size() >= 2 && one.json.front() == '[' && one.json.back() == ']');
        if (joined.json.size() > 1 && one.json.size() > 2) joined.json += ",";
        joined.json += one.json.substr(1, one.json.size() - 2);
        joined.parts.insert(joined.parts.end(), one.parts.begin(), one.parts.end());
    }
    joined.json += "]";
    return joined;
}

std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

struct Case {
    const char* name;
    std::vector<Delimiters> interchanges;
    bool repeatBeg03 = false;
    bool markN3 = false;
};

}  // namespace

// Each interchange is read with the separators of its own ISA: the document
// is the interchanges' documents joined, whatever the encoding, each
// interchange object names its own delimiters, and composites and
// repetitions are cut with that interchange's separators.
TEST(InterchangeSeparators, EachInterchangeReadsAsItWouldAlone) {
    const Delimiters standard;
    const std::vector<Case> cases = {
        {"another terminator", {standard, {"*", ":", "'", "\n"}}},
        {"another element separator", {standard, {"|", ":", "~", "\n"}}},
        {"another component separator", {standard, {"*", ">", "~", "\n"}}},
        {"another repetition separator", {{"*", ":", "~", "\n", "^"}, {"*", ":", "~", "\n", "!"}}, true},
        {"a repetition separator only in the second", {standard, {"*", ":", "~", "\n", "!"}}},
        {"every separator other, CR LF between segments", {standard, {"|", ">", "'", "\r\n", "{"}}},
        {"blank lines between interchanges", {{"*", ":", "~", "\r\n\r\n"}, {"|", ">", "'", "\r\n"}}},
        {"carriage return terminator", {standard, {"*", ":", "\r", "\n"}}},
        {"non-ASCII separators", {standard, {"\u00A6", "\u00BB", "\u00A7", "", "\u00AC"}}},
        {"control characters", {{"\x1D", "\x1F", "\x1C", ""}, standard}},
        {"back to the first separators", {standard, {"|", ">", "'", "\r\n"}, standard}},
        {"a value that starts with the previous element separator", {standard, {"|", ":", "~", "\n"}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = c.repeatBeg03
                                ? std::shared_ptr<const IModelClient>(std::make_shared<AnsweringClient>(RepeatableBeg03))
                                : FixtureClient();
        std::vector<std::string> texts;
        std::string input;
        for (const Delimiters& d : c.interchanges) {
            texts.push_back(Sample(d, c.repeatBeg03, c.markN3 && d.element != "*"));
            input += texts.back();
        }
        const Outcome expected = Alone(texts, client);
        const std::pair<const char*, std::string> encodings[] = {
            {"UTF-8", input},
            {"UTF-16 LE", "\xFF\xFE" + Encode(input, 2, true)},
            {"UTF-32 BE", std::string("\0\0\xFE\xFF", 4) + Encode(input, 4, false)},
        };
        for (const auto& [encoding, bytes] : encodings) {
            SCOPED_TRACE(encoding);
            const Outcome got = Read(bytes, client);
            EXPECT_TRUE(got.errors.empty());
            EXPECT_EQ(got.json, expected.json);
        }

        const Outcome got = Read(input, client);
        rapidjson::Document document;
        document.Parse(got.json.data(), got.json.size());
        ASSERT_FALSE(document.HasParseError()) << got.json;
        ASSERT_EQ(document.Size(), c.interchanges.size());
        for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
            const Delimiters& d = c.interchanges[i];
            EXPECT_EQ(std::string(document[i]["SegmentDelimiter"].GetString()), d.terminator);
            EXPECT_EQ(std::string(document[i]["DataElementDelimiter"].GetString()), d.element);
            EXPECT_EQ(std::string(document[i]["ISA"]["ComponentElementSeparator_16"].GetString()), d.component);
        }
        // Two purchase orders per interchange, each with one composite REF04.
        EXPECT_EQ(Count(got.json, R"("ReferenceIdentifier_4":{"ReferenceIdentificationQualifier_1":"PD",)"
                                  R"("ReferenceIdentification_2":"PROMO7"})"),
                  2 * c.interchanges.size());
        if (c.repeatBeg03) {
            EXPECT_EQ(Count(got.json, R"("PurchaseOrderNumber_3":["PO-1001","ALT"])"), c.interchanges.size());
        }
    }
}

// A repeatable element keeps its array form in an interchange that declares
// no repetition separator: its whole value, a '^' included, is the one
// repetition, in a validating read too, and the X12 writer gives the bytes
// back. The interchange after it, of version 00501, cuts at its '^'.
TEST(InterchangeSeparators, ARepeatableValueWithoutARepetitionSeparatorIsOneRepetition) {
    std::string older = Fixture("850_sample.x12");
    for (std::size_t at = older.find("PO-100"); at != std::string::npos; at = older.find("PO-100", at + 1))
        older.insert(at + 7, "^ALT");
    std::string newer = Sample({"*", ":", "~", "\n", "^"}, true);
    for (std::size_t at = newer.find("000000001"); at != std::string::npos; at = newer.find("000000001", at))
        newer.replace(at, 9, "000000002");
    const std::string input = older + newer;
    const auto client = std::make_shared<AnsweringClient>(RepeatableBeg03);
    for (const OperationMode mode : {OperationMode::Json, OperationMode::Json | OperationMode::Validate}) {
        X12Reader reader(input, client, mode, nullptr, &X12Validator::Make);
        reader.ReadToEnd();
        EXPECT_FALSE(reader.ParseContext().Errors().has_value());
        const std::string json(reader.GetJson());
        EXPECT_EQ(Count(json, R"("PurchaseOrderNumber_3":["PO-1001^ALT"])"), 1u) << json;
        EXPECT_EQ(Count(json, R"("PurchaseOrderNumber_3":["PO-1002^ALT"])"), 1u);
        EXPECT_EQ(Count(json, R"("PurchaseOrderNumber_3":["PO-1001","ALT"])"), 1u);
        if (HasFlag(mode, OperationMode::Validate)) {
            ASSERT_NE(reader.GetErrors(), nullptr);
            EXPECT_EQ(reader.GetErrors()->ErrorsCount(), 0);
        }
        X12Writer writer(json);
        writer.InitSeparators();
        EXPECT_EQ(writer.WriteToEnd("\n"), input);
    }
}

// Split parts follow the separators of the interchange they come from.
TEST(InterchangeSeparators, SplitPartsAcrossInterchanges) {
    const std::vector<std::string> texts = {Sample({}), Sample({"|", ">", "'", "\r\n"}), Sample({})};
    const std::string input = texts[0] + texts[1] + texts[2];
    const auto client = FixtureClient();
    const std::optional<Splitter> rules[] = {Splitter{std::nullopt, "ST", 0}, Splitter{std::nullopt, "N1", 1},
                                             Splitter{std::nullopt, "PO1", 1}};
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule->SegmentId);
        const Outcome expected = Alone(texts, client, rule);
        const Outcome got = Read(input, client, rule);
        EXPECT_TRUE(got.errors.empty());
        EXPECT_FALSE(got.parts.empty());
        EXPECT_EQ(got.parts, expected.parts);
        EXPECT_EQ(got.json, expected.json);
    }
}

// A later ISA that cannot be read is recorded as a parse error at its
// position, and reading ends there: no status 0 with mangled segments.
TEST(InterchangeSeparators, AnUnreadableLaterHeaderIsAParseError) {
    const std::string isa = kISA;  // "*" ":" "~", 106 characters
    std::string lineBreak = isa;
    lineBreak[10] = '\n';
    std::string terminatorInside = isa;
    terminatorInside[10] = '~';
    std::string letterTerminator = isa;
    letterTerminator.back() = 'X';
    std::string letterComponent = isa;
    letterComponent[isa.size() - 2] = 'B';
    std::string emptyIsa11 = isa;
    emptyIsa11.replace(emptyIsa11.find("*U*"), 3, "**");
    std::string letterElement = isa;
    letterElement[3] = 'A';
    const std::string next = "\n" + Sample({});
    const struct {
        const char* name;
        std::string tail;  // after a first, sound interchange
        int code;
    } cases[] = {
        {"cut off before ISA16", isa.substr(0, 90) + next, 404},
        {"cut off at the end of the input", isa.substr(0, 90), 404},
        {"ISA alone", "ISA" + next, 404},
        {"ISA at the end of the input", "ISA", 428},
        {"NUL element separator", std::string("ISA\0", 4) + isa.substr(4) + next, 426},
        {"terminator is a letter", letterTerminator + next, 404},
        {"component separator is a letter", letterComponent + next, 427},
        {"line break inside the ISA", lineBreak + next, 428},
        {"its terminator inside the ISA", terminatorInside + next, 428},
        {"empty ISA11", emptyIsa11 + next, 428},
        // Not a header at all: a segment the parser finds no place for.
        {"element separator is a letter", letterElement + next, 102},
    };
    const int position = SampleSegments() + 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Sample({}) + c.tail;
        const Outcome got = Read(input, FixtureClient());
        EXPECT_EQ(got.errors, (std::vector<std::pair<int, int>>{{c.code, position}}));
    }
}
