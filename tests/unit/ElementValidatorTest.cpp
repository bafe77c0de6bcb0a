#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "InlineFormatSet.h"
#include "formats/FSet.h"
#include "validation/ElementTable.h"
#include "validation/ElementValidator.h"
#include "validation/RegexSyntax.h"

using namespace Rov::Uridodu;
using Testing::InlineFormatSet;

namespace {

Element Definition(std::string type, int32_t min = 0, int32_t max = 0, std::string tag = "100") {
    return Element{std::move(tag), min, max, std::move(type)};
}

struct Settings {
    std::optional<std::string> DateFormat;
    std::optional<std::string> TimeFormat;
    char32_t DecimalPoint = U'.';
    std::string Regex;  // empty: no syntax set
};

Settings Point(char32_t mark) {
    Settings s;
    s.DecimalPoint = mark;
    return s;
}
Settings Syntax(std::string pattern) {
    Settings s;
    s.Regex = std::move(pattern);
    return s;
}
Settings DateIn(std::string format) {
    Settings s;
    s.DateFormat = std::move(format);
    return s;
}
Settings TimeIn(std::string format) {
    Settings s;
    s.TimeFormat = std::move(format);
    return s;
}

ValidateOptions Options(const Settings& s) {
    ValidateOptions options;
    options.DateFormat = s.DateFormat;
    options.TimeFormat = s.TimeFormat;
    options.DecimalPoint = s.DecimalPoint;
    if (!s.Regex.empty()) options.SyntaxSet = std::make_unique<RegexSyntax>(s.Regex);
    return options;
}

// A code list compiled the way the format set compiles it.
struct CompiledList {
    explicit CompiledList(std::string text) : Text(std::move(text)), List(CodeList::Compile(Text, Keys)) {}
    std::string Text;
    std::unique_ptr<uint64_t[]> Keys;
    CodeList List;
};

struct TypeCase {
    const char* Type;
    const char* Value;
    int32_t Expected;
    Settings With = Settings();
};

// A row of a table for one type.
struct ValueCase {
    const char* Value;
    int32_t Expected;
    Settings With = Settings();
};

void ExpectTypeCheck(const char* type, const char* value, int32_t expected, const Settings& with) {
    const ValidateOptions options = Options(with);
    const ElementValidator checks(options);
    EXPECT_EQ(checks.ValidateX12Type(value, Definition(type), CodeList()), expected)
        << type << " '" << value << "' " << with.DateFormat.value_or("") << with.TimeFormat.value_or("");
}

}  // namespace

// Each type name selects its check; passing and failing values of each.
TEST(ElementChecks, ValueTypes) {
    const TypeCase cases[] = {
        // numeric: an optional leading minus, then decimal digits of any script
        {"X12_N0", "-5", 0},
        {"X12_N2", "0012", 0},
        {"X12_N", "", 0},
        {"X12_N0", "5-", 29},
        {"X12_N0", "--5", 29},
        {"X12_N0", "1.5", 29},
        {"X12_N0", "+5", 29},
        {"X12_N0", " 5", 29},
        {"X12_N0", "\xD9\xA3\xD9\xA4", 0},       // Arabic-Indic 3 4
        {"X12_N0", "\xEF\xBC\x91\xEF\xBC\x92", 0},  // fullwidth 1 2
        {"X12_N0", "\xC2\xB2", 29},              // superscript two: No, not Nd
        {"X12_N0", "1\xED\xA0\x80", 29},          // ill-formed bytes
        // decimal: digits, one decimal mark anywhere, a minus only first
        {"X12_R", "123.45", 0},
        {"X12_R", "-.5", 0},
        {"X12_R", "-", 0},
        {"X12_R", ".", 0},
        {"X12_R", "5.", 0},
        {"X12_R", "", 0},
        {"X12_R", "1.2.3", 30},
        {"X12_R", "1-2", 30},
        {"X12_R", "1e5", 30},
        {"X12_R", "1,5", 30},
        {"X12_R", "1,5", 0, Point(U',')},
        {"X12_R", "1.5", 30, Point(U',')},
        {"X12_R", "1\xC2\xB7" "5", 0, Point(0x00B7)},  // a non-ASCII mark
        // alphanumeric: the syntax set decides; none lets everything pass
        {"X12_AN", "anything at all", 0},
        {"X12_AN", "ACME 42", 0, Syntax("^[A-Z0-9 ]*$")},
        {"X12_AN", "Acme", 16, Syntax("^[A-Z0-9 ]*$")},
        {"X12_AN", "\xC3\x89" "COLE", 16, Syntax("^[A-Z0-9 ]*$")},
        {"X12_AN", "", 0, Syntax("^[A-Z]+$")},
        // whole names only: no check for look-alikes
        {"X12_ANX", "x", 0, Syntax("^[A-Z]+$")},
        {"X12_RX", "abc", 0},
        {"X12_DTX", "abc", 0},
        {"x12_n0", "abc", 0},
        {"", "abc", 0},
    };
    for (const TypeCase& c : cases) ExpectTypeCheck(c.Type, c.Value, c.Expected, c.With);
}

// Numbers and decimal marks are judged byte by byte while the value is
// ASCII and decoded past that: both roads give the plain check's answers,
// whichever character fails first.
TEST(ElementChecks, AsciiShortcutsAgreeWithPlainChecks) {
    const char* const numbers[] = {
        "", "-", "7", "-7", "0123456789", "7-", "-\xD9\xA3", "5\xD9\xA3", "\xD9\xA3" "5",
        "a\xD9\xA3", "\xD9\xA3" "a", "5\xC2\xB2", "\xC2\xB2" "5", "12\xED\xA0\x80", "1\x80", "/", ":",
    };
    const ValidateOptions options;
    const ElementValidator checks(options);
    for (const char* value : numbers)
        EXPECT_EQ(checks.ValidateX12Type(value, Definition("X12_N0"), CodeList()),
                  ElementValidator::ValidateX12N(value))
            << "'" << value << "'";

    struct Case {
        char32_t Mark;
        const char* Value;
        int32_t Expected;
    };
    const Case lengths[] = {
        {U'.', "12.3", 0},          // three digits, the mark not counted
        {U'.', "-1.23", 0},
        {U'.', "1234", 15},
        {U',', "12,3", 0},
        {U',', "12.3", 15},         // not the mark: counted
        {0x00B7, "12\xC2\xB7" "3", 0},
        {0x00B7, "12\xC2\xB7", 14},
        {U'.', "1\xD9\xA3.5", 0},  // a non-ASCII digit before the mark
    };
    for (const Case& c : lengths) {
        const ValidateOptions withMark = Options(Point(c.Mark));
        const ElementValidator marked(withMark);
        EXPECT_EQ(marked.ValidateLength(c.Value, Definition("X12_R", 3, 3)), c.Expected)
            << "'" << c.Value << "' mark U+" << std::hex << static_cast<uint32_t>(c.Mark);
    }
}

// A type without a name checks nothing.
TEST(ElementChecks, TypeAbsent) {
    const ValidateOptions options;
    const ElementValidator checks(options);
    EXPECT_EQ(checks.ValidateX12Type("???", Element{"100", 0, 0, std::nullopt}, CodeList()), 0);
}

// Coded values: the compiled list answers as the comma-framed text does.
TEST(ElementChecks, CodeLists) {
    struct Case {
        const char* List;
        const char* Value;
        int32_t Expected;
        Settings With = Settings();
    };
    const Case cases[] = {
        {",ZZ,", "ZZ", 0},
        {",ZZ,", "zz", 0},
        {",ZZ,", "Z", 17},
        {",ZZ,", "ZZZ", 17},
        {",00,01,02,", "01", 0},
        {",00,01,02,", "1", 17},
        {",00,01,02,", "01,02", 17},  // a run of two codes is no code
        {",00,01,02,", "", 17},
        {",A,,B,", "", 0},             // the list holds an empty code
        {",LONGCODE1,SHORT,", "longcode1", 0},
        {",LONGCODE1,SHORT,", "LONGCODE", 17},
        {",LONGCODE1,SHORT,", "LONGCODE1,SHORT", 17},
        {",A,B,C,D,E,F,G,H,I,J,K,L,", "k", 0},  // long enough to be searched
        {",A,B,C,D,E,F,G,H,I,J,K,L,", "M", 17},
        // only commas: the syntax set stands in for the list
        {",,", "anything", 0},
        {",,,", "lower", 16, Syntax("^[A-Z]+$")},
        {",,,", "UPPER", 0, Syntax("^[A-Z]+$")},
        // an empty list admits any value
        {"", "anything", 0},
    };
    for (const Case& c : cases) {
        const ValidateOptions options = Options(c.With);
        const ElementValidator checks(options);
        const CompiledList list(c.List);
        EXPECT_EQ(checks.ValidateX12Type(c.Value, Definition("X12_ID_100"), list.List), c.Expected)
            << "'" << c.Value << "' in " << c.List;
    }
}

TEST(ElementChecks, Dates) {
    const ValueCase cases[] = {
        {"20240229", 0},
        {"20230229", 26},
        {"20240230", 26},  // 30 February
        {"20241301", 26},
        {"20240001", 26},
        {"20240100", 26},
        {"20240431", 26},
        {"20241231", 0},
        {"00000101", 26},  // there is no year 0
        {"19000229", 26},  // a century, not a leap year
        {"000229", 0},     // yy is 2000 + yy: 2000 was a leap year
        {"010229", 26},
        {"991231", 0},
        {"2024022", 18},
        {"202402290", 18},
        {"", 18},
        {"2024 229", 26},   // no blank stands in for a digit
        {"24 229", 26},
        {"2024-2-9", 26},
        {"+2024022", 26},
        {"\xEF\xBC\x92" "0240229", 26},  // fullwidth digit: 8 characters, but not ASCII
        // a custom format replaces both lengths; the length gate still applies
        {"02292024", 0, DateIn("MMddyyyy")},
        {"02302024", 26, DateIn("MMddyyyy")},
        {"20240229", 26, DateIn("MMddyyyy")},
        {"022924", 26, DateIn("MMddyyyy")},
        {"0229202", 18, DateIn("MMddyyyy")},
        {"24-02-29", 0, DateIn("yy-MM-dd")},
        {"24/02/29", 26, DateIn("yy-MM-dd")},
        {"2024-2-9", 0, DateIn("yyyy-M-d")},  // one-letter tokens take one or two digits
        {"2024-229", 26, DateIn("yyyy-Md")},  // greedily: month 22
        {"20240229", 26, DateIn("yyyyMMMdd")},  // month names are not read: no value passes
        {"20240229", 0, DateIn("")},           // empty: the X12 formats
    };
    for (const ValueCase& c : cases) ExpectTypeCheck("X12_DT", c.Value, c.Expected, c.With);
}

TEST(ElementChecks, Times) {
    const ValueCase cases[] = {
        {"0000", 0},
        {"2359", 0},
        {"2400", 27},
        {"1260", 27},
        {"235959", 0},
        {"235960", 27},
        {"2359591", 0},
        {"23595999", 0},
        {"235959AB", 27},
        {"12 0", 27},
        {"-100", 27},
        {"12345", 19},
        {"123", 19},
        {"123456789", 19},
        {"", 19},
        {"1430", 0, TimeIn("HHmm")},
        {"2430", 27, TimeIn("HHmm")},
        {"14:30:05", 0, TimeIn("hh\\:mm\\:ss")},
        {"14:30:05", 0, TimeIn("hh':'mm':'ss")},
        {"143005", 27, TimeIn("hh':'mm':'ss")},  // 6 characters, but not in the format
        {"14:30", 19, TimeIn("hh\\:mm")},      // the length gate holds for every format
        {"1430", 27, TimeIn("yyyy")},       // a date token in a time format: no value passes
    };
    for (const ValueCase& c : cases) ExpectTypeCheck("X12_TM", c.Value, c.Expected, c.With);
}

TEST(ElementChecks, DatePeriods) {
    struct Case {
        const char* Qualifier;
        const char* Value;
        int32_t Expected;
    };
    const Case cases[] = {
        {"RD8", "20240101-20241231", 0},
        {"RD8", "20240101-20240201-20240301", 0},
        {"RD8", "20240101", 31},
        {"RD8", "20240101-", 26},
        {"RD8", "-20240101", 26},
        {"RD8", "", 26},
        {"RD8", "20240101--20240102", 26},
        {"RD8", "20240230-20240301", 26},
        {"RD8", " 20240101 - 20241231 ", 0},  // blanks around each date are trimmed
        {"RD8", "\xC2\xA0" "20240101-20241231", 0},
        {"RD8", "240101-241231", 26},
        {"D8", "20240101", 0},
        {"D8", "20240101-20241231", 32},
        {"D8", "2024X101-20241231", 26},      // the first date is read before the range is refused
        {"D8", "20240230", 26},
        {"D8", "", 26},
        {"d8", "garbage", 0},
        {"DT", "garbage", 0},
        {"", "garbage", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElementValidator::ValidateDtp(c.Value, c.Qualifier), c.Expected)
            << c.Qualifier << " '" << c.Value << "'";
}

// The caller's date format plays no part in a date period.
TEST(ElementChecks, DatePeriodIgnoresCustomDateFormat) {
    ValidateOptions options;
    options.DateFormat = "MMddyyyy";
    InlineFormatSet f;
    f.Element(1251, "1251", "X12_AN", 1, 35);
    const ElementValidator checks(options);
    const auto findings = checks.CheckValue("20240101-20241231", "RD8", f.Set().GetElement(1251), 1251, f.Set());
    EXPECT_EQ(findings.Period, 0);
}

TEST(ElementChecks, Lengths) {
    struct Case {
        const char* Type;
        int32_t Min;
        int32_t Max;
        const char* Value;
        int32_t Expected;
    };
    const Case cases[] = {
        {"X12_N0", 1, 1, "-5", 0},       // the minus is not counted
        {"X12_N0", 1, 1, "--5", 0},      // nor are several
        {"X12_N0", 2, 3, "-5", 14},
        {"X12_R", 2, 5, "1.", 14},       // nor is the decimal mark
        {"X12_R", 1, 5, "123.45", 0},
        {"X12_R", 1, 5, "-123.45", 0},
        {"X12_R", 1, 4, "123.45", 15},
        {"X12_R2", 1, 2, "-1.5", 0},     // the decimal count goes by prefix
        {"X12_AN", 2, 3, "-5", 0},       // other types count everything
        {"X12_AN", 2, 3, "-.5", 0},
        {"X12_AN", 2, 3, "abcd", 15},
        {"X12_AN", 1, 3, "", 14},
        {"X12_AN", 0, 0, "far longer than anything", 0},
        {"X12_AN", 3, 3, "\xC3\xA9\xC3\xA9\xC3\xA9", 0},  // three characters in six bytes
        {"X12_AN", 1, 1, "\xF0\x9F\x98\x80", 15},          // outside the BMP: two UTF-16 units
        {"X12_ID", 2, 2, "A", 14},
    };
    const ValidateOptions options;
    const ElementValidator checks(options);
    for (const Case& c : cases)
        EXPECT_EQ(checks.ValidateLength(c.Value, Definition(c.Type, c.Min, c.Max)), c.Expected)
            << c.Type << " " << c.Min << ".." << c.Max << " '" << c.Value << "'";
}

TEST(ElementChecks, UsageAndRepetitions) {
    Term mandatory;
    mandatory.U = u'M';
    Term optional;
    optional.U = u'O';
    EXPECT_EQ(ElementValidator::ValidateUsage("", mandatory), 11);
    EXPECT_EQ(ElementValidator::ValidateUsage("X", mandatory), 0);
    EXPECT_EQ(ElementValidator::ValidateUsage("", optional), 0);

    struct Case {
        std::optional<std::string> R;
        int32_t Count;
        int32_t Expected;
    };
    const Case cases[] = {
        {"3", 3, 0},  {"3", 4, 21},   {" 3 ", 4, 21}, {"+3", 4, 21}, {"0", 1, 21},
        {">1", 1000, 0}, {"", 9, 0}, {std::nullopt, 9, 0}, {"1.3", 9, 0},  // a dotted form does not limit here
        {"x", 9, 0},
    };
    for (const Case& c : cases) {
        Term term;
        term.R = c.R;
        EXPECT_EQ(ElementValidator::ValidateRepetitions("", c.Count, term), c.Expected)
            << c.R.value_or("(none)") << " x" << c.Count;
    }
}

// One call gives every finding of a value; a value both of the wrong type and
// too long has both; the code list is found by element id.
TEST(ElementChecks, CheckValueGivesEachFinding) {
    InlineFormatSet f;
    f.Element(355, "355", "X12_ID", 2, 2).Codes(355, ",EA,CA,");
    f.Element(380, "380", "X12_R", 1, 3);
    f.Element(1251, "1251", "X12_AN", 1, 35);
    f.Element(999, "999", "X12_ID", 1, 5);  // no code list
    const FSet& set = f.Set();
    const ValidateOptions options;
    const ElementValidator checks(options);

    auto check = [&](std::string_view value, std::string_view qualifier, int32_t id) {
        const auto found = checks.CheckValue(value, qualifier, set.GetElement(id), id, set);
        return std::tuple(found.Type, found.Length, found.Period);
    };
    EXPECT_EQ(check("ea", "", 355), std::tuple(0, 0, 0));
    EXPECT_EQ(check("BOX", "", 355), std::tuple(17, 15, 0));
    EXPECT_EQ(check("12x45", "", 380), std::tuple(30, 15, 0));
    EXPECT_EQ(check("20240101", "RD8", 1251), std::tuple(0, 0, 31));
    EXPECT_EQ(check("20240101", "D8", 1251), std::tuple(0, 0, 0));
    EXPECT_EQ(check("2024-01", "D8", 380), std::tuple(30, 15, 0));  // only element 1251 is a period
    EXPECT_EQ(check("ANY", "", 999), std::tuple(0, 0, 0));
}

// The table answers a term's definition once looked up, and refuses a term
// whose element is missing without keeping anything for it.
TEST(ElementChecks, ElementTableByOrdinal) {
    InlineFormatSet f;
    f.Element(355, "355", "X12_ID", 2, 2).Element(1251, "1251", "X12_AN");
    f.Term(61, KindElement, 355).Term(62, KindElement, 1251).Term(63, KindElement, 777).Term(5000000, KindElement, 355);
    const FSet& set = f.Set();
    ElementTable table;
    const auto& coded = table.Get(set.GetTerm(61), set);
    EXPECT_EQ(coded.Definition, &set.GetElement(355));
    EXPECT_EQ(coded.Id, 355);
    EXPECT_EQ(coded.Kind.Type, ElementValidator::ValueType::Code);
    EXPECT_FALSE(coded.Kind.Period);
    EXPECT_TRUE(table.Get(set.GetTerm(62), set).Kind.Period);
    EXPECT_EQ(table.Get(set.GetTerm(5000000), set).Id, 355);  // far outside the dense range

    EXPECT_EQ(Testing::FailureOf([&] { table.Get(set.GetTerm(63), set); }), "No element defined for id = 777");
    f.Element(777, "777", "X12_N0");
    EXPECT_EQ(table.Get(set.GetTerm(63), set).Kind.Type, ElementValidator::ValueType::Numeric);
}

// Six and eight ASCII digits are read directly; the answers must be the
// format reader's for every month and day around the edges.
TEST(ElementChecks, UsualDatesAgreeWithTheFormatReader) {
    const ValidateOptions options;
    const ElementValidator checks(options);
    const Element type = Definition("X12_DT");
    const auto expect = [&](const std::string& value, const DateTimeFormat& format) {
        EXPECT_EQ(checks.ValidateX12Type(value, type, CodeList()), format.Matches(value) ? 0 : 26) << value;
    };
    char text[16];
    for (int month = 0; month <= 13; ++month) {
        for (int day = 0; day <= 32; ++day) {
            for (int year : {0, 1, 1900, 1999, 2000, 2023, 2024, 2100, 9999}) {
                std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
                expect(text, DateTimeFormat::LongDate());
            }
            for (int year : {0, 1, 24, 99}) {
                std::snprintf(text, sizeof text, "%02d%02d%02d", year, month, day);
                expect(text, DateTimeFormat::ShortDate());
            }
        }
    }
    // Not all digits: the format reader answers.
    for (const char* value : {"2024022a", "/0240229", ":0240229", "24022 ", "2024\xD9\xA3" "229"})
        expect(value, DateTimeFormat::LongDate());
}

// ASCII decimals are judged by bytes, others by decoded characters. A
// digit outside ASCII appended to a value changes neither its verdict nor
// (but by one) its length, and sends it the decoded way: both ways agree.
TEST(ElementChecks, DecimalBytesAgreeWithDecodedCharacters) {
    const char* const values[] = {"", "-", "--", "5", "-5", "5-", "1.5", "-1.5", ".5", "5.", "1.2.3", "-.",
                                  "..", "1,5", "1-5", "-1,5,", "+1", "1 5", "12345.678", "-0.0", "-1-"};
    const char* const arabicThree = "\xD9\xA3";
    for (const char32_t mark : {U'.', U',', U'-', U'5'}) {
        const ValidateOptions options = Options(Point(mark));
        const ElementValidator checks(options);
        for (const char* value : values) {
            const std::string decoded = std::string(value) + arabicThree;
            EXPECT_EQ(checks.ValidateX12Type(value, Definition("X12_R"), CodeList()),
                      checks.ValidateX12Type(decoded, Definition("X12_R"), CodeList()))
                << "'" << value << "' mark " << static_cast<char>(mark);
            for (const char* type : {"X12_R", "X12_N0"})
                for (int32_t min = 0; min <= 4; ++min)
                    for (int32_t max = min == 0 ? 1 : min; max <= 5; ++max)
                        EXPECT_EQ(checks.ValidateLength(value, Definition(type, min, max)),
                                  checks.ValidateLength(decoded, Definition(type, min + 1, max + 1)))
                            << type << " '" << value << "' " << min << ".." << max << " mark "
                            << static_cast<char>(mark);
        }
    }
}

// The length a type check learns on its way (digits, a code found in an
// ASCII list, a measured date or time, an ASCII decimal) stands in for the
// length check: it must give what counting the value alone gives, at both
// bounds, for ASCII and other text, and with marks that are also signs.
TEST(ElementChecks, LengthLearntByTypeCheckAgreesWithCounting) {
    struct Row {
        const char* Type;
        int32_t Min;
        int32_t Max;
        const char* Codes;  // nullptr: no code list
        char32_t Mark;
    };
    const Row rows[] = {
        {"X12_N0", 2, 3, nullptr, U'.'},   {"X12_N2", 0, 1, nullptr, U'.'},  {"X12_ID", 2, 2, ",EA,CA,é,ÉA,", U'.'},
        {"X12_ID", 1, 2, ",EA,CA,", U'.'}, {"X12_ID", 2, 3, ",,", U'.'},     {"X12_ID", 1, 9, ",LONGERCODE,ab,", U'.'},
        {"X12_R", 2, 3, nullptr, U'.'},    {"X12_R", 1, 2, nullptr, U'-'},   {"X12_R", 2, 2, nullptr, U','},
        {"X12_R", 1, 2, nullptr, U'·'},    {"X12_DT", 6, 6, nullptr, U'.'},  {"X12_DT", 8, 8, nullptr, U'.'},
        {"X12_TM", 4, 4, nullptr, U'.'},   {"X12_TM", 6, 8, nullptr, U'.'},  {"X12_AN", 2, 3, nullptr, U'.'},
        {"X12_R", 0, 3, nullptr, U'.'},
    };
    const char* const values[] = {"",       "-",        "--",       "-1",        "1",        "12",      "123",
                                  "1234",   "-123",     "-1234",    "1.2",       "-1.2",     "1.23",    "12.3",
                                  "1..2",   "-.5",      ".",        "1,2",       "-1-2",     "1-",      "１２",
                                  "-１",     "1·2",      "ea",       "EA",        "eA",       "é",       "É",
                                  "ÉA",     "éa",       "E",        "EAX",       "longercode", "LONGERCODE", "ab",
                                  "AB",     "20240101", "240101",   "20240230",  "2024010",  "２０２４０１０１", "1230",
                                  "123045", "1230456",  "12304567", "2460",      "12:3",     "𝟙𝟚𝟛𝟜"};
    for (const Row& row : rows) {
        InlineFormatSet f;
        f.Element(100, "100", row.Type, row.Min, row.Max);
        if (row.Codes) f.Codes(100, row.Codes);
        const FSet& set = f.Set();
        const Element& element = set.GetElement(100);
        ValidateOptions options;
        options.DecimalPoint = row.Mark;
        const ElementValidator checks(options);
        const CodeList& codes = set.GetCodeList(100);
        for (const char* value : values) {
            const auto found = checks.CheckValue(value, "", element, 100, set);
            EXPECT_EQ(found.Type, checks.ValidateX12Type(value, element, codes)) << row.Type << " " << value;
            EXPECT_EQ(found.Length, checks.ValidateLength(value, element))
                << row.Type << " " << row.Min << ".." << row.Max << " mark " << static_cast<uint32_t>(row.Mark)
                << " " << value;
        }
    }
}
