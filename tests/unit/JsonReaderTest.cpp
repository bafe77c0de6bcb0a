/*
 * Checks a pull-style JSON reader against fixed documents and against RapidJSON. Walk reads a
 * document to its end and turns a thrown JsonError into a return value, so the syntax table and
 * the mutation test can both treat refusal as data. The tests in between drive the reader by hand,
 * where order matters: each call starts at the token after the one the previous call took, and a
 * document counts as finished when Read returns false. The last test reads the same documents by
 * two routes and compares the token lists that Tokens builds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "formats/JsonReader.h"

using namespace Rov::Uridodu;

namespace {

// Reads every token; the fault when the document is refused.
std::optional<JsonError> Walk(std::string_view doc) {
    // Names and string values are fetched as well as passed over, so a fault that came up only
    // while decoding text would land in the same catch. The reader's constructor stands inside the
    // try for the same reason: a refusal there is returned like one from Read.
    try {
        JsonReader reader(doc);
        while (reader.Read()) {
            if (reader.TokenType() == JsonTokenType::String || reader.TokenType() == JsonTokenType::PropertyName)
                (void)reader.GetString();
        }
        // Reached only after Read has returned false without throwing, so an empty result means
        // the whole input was read, including whatever follows the root value.
        return std::nullopt;
    } catch (const JsonError& e) {
        return e;
    }
}

// Here levels counts repetitions of open and close, not brackets. With "{\"a\":[" and "]}" each
// repetition adds two levels, so 32 of them nest 64 deep, and an inner "{}" makes that 65. The
// caller must pass a close that mirrors open, or the result is not balanced.
std::string Nested(int levels, std::string_view open, std::string_view close, std::string_view inner = "") {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += inner;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

// One row of the syntax table. The document is a std::string rather than a char pointer so that it
// can hold a NUL byte and text built by Nested.
struct SyntaxCase {
    const char* name;
    std::string doc;
    std::optional<JsonFault> fault;  // none: accepted
    // Zero-based byte offset of the fault. Left empty, the row checks the kind of fault and leaves
    // the position unchecked.
    std::optional<size_t> offset = std::nullopt;
};

// Offsets point at the byte that cannot be accepted: in "[1,]" the bytes are [ 0, 1 1, comma 2, ]
// 3, so the fault is at 3. Input that stops too early is reported at its length, as with "{" at 1.
// A malformed UTF-8 sequence is reported at its first byte and an unknown escape at its backslash.
std::vector<SyntaxCase> SyntaxCases() {
    return {
        {"null root", "null", std::nullopt},
        {"empty object with white space", " \t\r\n{ }\n", std::nullopt},
        {"every kind of value",
         R"({"a":[1,-2,3.5e-3,0,-0,1E+2,true,false,null,"x",{},[]],"":{"b":"c"}})", std::nullopt},
        {"scalar root", "\"text\"", std::nullopt},
        {"escapes and surrogate pair", R"(["\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00"])", std::nullopt},
        {"raw multi-byte UTF-8", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\"]", std::nullopt},
        {"64 nested arrays", Nested(64, "[", "]"), std::nullopt},
        {"64 levels of objects and arrays", Nested(32, "{\"a\":[", "]}"), std::nullopt},

        {"empty input", "", JsonFault::EmptyDocument, 0},
        {"white space only", "  \n\t", JsonFault::EmptyDocument},
        {"byte-order mark", "\xEF\xBB\xBF{}", JsonFault::ByteOrderMark, 0},
        {"line comment after value", "{} // SECRET", JsonFault::TrailingContent, 3},
        {"block comment before value", "/* SECRET */ {}", JsonFault::ExpectedValue, 0},
        {"comment inside object", "{/*SECRET*/}", JsonFault::ExpectedPropertyName, 1},
        {"comment inside array", "[1 /*SECRET*/]", JsonFault::ExpectedSeparator, 3},
        {"trailing comma in array", "[1,]", JsonFault::ExpectedValue, 3},
        {"trailing comma in object", R"({"a":1,})", JsonFault::ExpectedPropertyName, 7},
        {"second value after object", "{} {}", JsonFault::TrailingContent, 3},
        {"second scalar", "1 2", JsonFault::TrailingContent, 2},
        {"NUL after value", std::string("{}\0", 3), JsonFault::TrailingContent, 2},
        {"garbage after value", "{\"SECRET\":1}x", JsonFault::TrailingContent},
        {"unclosed object", "{", JsonFault::UnexpectedEnd, 1},
        {"unclosed array", "[1", JsonFault::UnexpectedEnd},
        {"unclosed string", "\"SECRET", JsonFault::UnexpectedEnd},
        {"missing colon", R"({"a" 1})", JsonFault::ExpectedColon, 5},
        {"number as member name", "{1:2}", JsonFault::ExpectedPropertyName, 1},
        {"single-quoted name", "{'a':1}", JsonFault::ExpectedPropertyName},
        {"missing comma", "[1 2]", JsonFault::ExpectedSeparator, 3},
        {"mismatched bracket", "[1}", JsonFault::ExpectedSeparator, 2},
        {"65 nested arrays", Nested(65, "[", "]"), JsonFault::TooDeep, 64},
        {"65 levels of objects and arrays", Nested(32, "{\"a\":[", "]}", "{}"), JsonFault::TooDeep},
        {"truncated UTF-8 sequence", "[\"\xC3\"]", JsonFault::InvalidUtf8, 2},
        {"overlong UTF-8", "[\"\xC0\xAF\"]", JsonFault::InvalidUtf8},
        {"overlong three-byte UTF-8", "[\"\xE0\x80\xAF\"]", JsonFault::InvalidUtf8},
        {"UTF-8 surrogate", "[\"\xED\xA0\x80\"]", JsonFault::InvalidUtf8},
        {"UTF-8 above U+10FFFF", "[\"\xF4\x90\x80\x80\"]", JsonFault::InvalidUtf8},
        {"byte FF", "[\"\xFF\"]", JsonFault::InvalidUtf8},
        {"lone continuation byte", "[\"ab\x80\"]", JsonFault::InvalidUtf8, 4},
        {"invalid UTF-8 in a member name", "{\"\xC3\x28\":1}", JsonFault::InvalidUtf8},
        {"non-ASCII outside strings", "[\xC3\xA9]", JsonFault::ExpectedValue},
        {"unknown escape", R"(["a\x"])", JsonFault::InvalidEscape, 3},
        {"bad hex digit", R"(["\u12G4"])", JsonFault::InvalidEscape},
        {"lone high surrogate", R"(["\ud800"])", JsonFault::InvalidEscape},
        {"high surrogate before plain unit", R"(["\ud800\u0041"])", JsonFault::InvalidEscape},
        {"lone low surrogate", R"(["\udc00"])", JsonFault::InvalidEscape},
        {"raw tab in string", "[\"a\tb\"]", JsonFault::ControlCharacter, 3},
        {"raw control character after a long run", "[\"0123456789abcdefghij\x1F\"]", JsonFault::ControlCharacter, 22},
        {"invalid UTF-8 after a long run", "[\"0123456789abcdefghij\xFF\"]", JsonFault::InvalidUtf8, 22},
        {"long string ending at the end of input", "[\"0123456789abcdefghij", JsonFault::UnexpectedEnd, 22},
        {"raw line end in string", "[\"SECRET\n\"]", JsonFault::ControlCharacter},
        {"leading zero", "[01]", JsonFault::ExpectedSeparator},
        {"lone minus", "-", JsonFault::UnexpectedEnd},
        {"minus and letter", "[-a]", JsonFault::InvalidNumber},
        {"point without digits", "[1.]", JsonFault::InvalidNumber},
        {"exponent without digits", "[1e+]", JsonFault::InvalidNumber},
        {"leading point", "[.5]", JsonFault::ExpectedValue},
        {"leading plus", "[+1]", JsonFault::ExpectedValue},
        {"NaN", "[NaN]", JsonFault::ExpectedValue},
        {"truncated literal", "[tru]", JsonFault::InvalidLiteral},
        {"capitalised literal", "[True]", JsonFault::ExpectedValue},
    };
}

// Failure messages name the fault and the offset and nothing of the text.
const std::regex kMessageForm(R"(Invalid JSON: [a-zA-Z0-9 ,.-]+ at byte offset [0-9]+\.)");

}  // namespace

// Runs the whole table through Walk. A row without a fault must be accepted; the others must fail
// with the given fault, at the given offset if there is one, and with a message of the fixed form.
TEST(JsonReader, AcceptsAndRefusesDocuments) {
    for (const auto& c : SyntaxCases()) {
        SCOPED_TRACE(c.name);
        const auto error = Walk(c.doc);
        if (!c.fault) {
            // The text after << is evaluated only when the expectation fails, which is when error
            // holds a value, so the dereference does not touch an empty optional.
            EXPECT_FALSE(error.has_value()) << error->what();
            continue;
        }
        // Has to be an ASSERT: the lines below dereference error, which would be empty if the
        // document had been accepted. The price is that the rows after such a failure are not run.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Fault, *c.fault) << error->what();
        if (c.offset) {
            EXPECT_EQ(error->Offset, *c.offset);
        }
        const std::string message = error->what();
        EXPECT_TRUE(std::regex_match(message, kMessageForm)) << message;
        // The pattern above allows any letters in the fault's description, so it would let a
        // quoted piece of the document through. The marker word planted in several documents
        // catches that.
        EXPECT_EQ(message.find("SECRET"), std::string::npos);
    }
}

// An opening token carries the depth outside its container, and the closing token carries the same
// depth again: the array opens at depth 1, its items are at 2, and its end is back at 1. Offsets
// are those of a token's first byte, which for names and strings is the opening quote, so "c" is
// at 25 and not 26.
TEST(JsonReader, ReportsTokensWithDepthAndOffsets) {
    const std::string doc = R"( {"a": [1, {"b": null}], "c": "x\n"} )";
    JsonReader reader(doc);
    // A plain copy of the three values, taken at once because the next Read changes what the
    // reader reports.
    struct Seen {
        JsonTokenType type;
        int depth;
        size_t offset;
    };
    std::vector<Seen> seen;
    while (reader.Read()) seen.push_back({reader.TokenType(), reader.Depth(), reader.TokenOffset()});
    using T = JsonTokenType;
    const std::vector<Seen> expected = {
        {T::StartObject, 0, 1}, {T::PropertyName, 1, 2}, {T::StartArray, 1, 7},  {T::Number, 2, 8},
        {T::StartObject, 2, 11}, {T::PropertyName, 3, 12}, {T::Null, 3, 17},  {T::EndObject, 2, 21},
        {T::EndArray, 1, 22},   {T::PropertyName, 1, 25}, {T::String, 1, 30}, {T::EndObject, 0, 35},
    };
    // The loop below indexes expected by the size of seen, so differing lengths must end the test
    // here.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, expected[i].type);
        EXPECT_EQ(seen[i].depth, expected[i].depth);
        EXPECT_EQ(seen[i].offset, expected[i].offset);
    }
    // The document ends in a blank after the last brace. The Read that returned false has passed
    // over it, so all 37 bytes count as consumed although the last token starts at 35.
    EXPECT_EQ(reader.BytesConsumed(), doc.size());
    // Asking again after the end is allowed and gives false once more.
    EXPECT_FALSE(reader.Read());
}

// A writer keeps one reader over the caller's buffer and reads on from where
// the previous call stopped, possibly after moving the reader.
TEST(JsonReader, GoesOnAfterAMove) {
    // Named so that it outlives both readers, which work over this buffer.
    const std::string doc = R"([{"a": "x\u0041"}, 2])";
    JsonReader first(doc);
    ASSERT_TRUE(first.Read());
    ASSERT_TRUE(first.Read());
    // The two Read calls took the array's and the object's opening tokens; this one takes the name
    // "a". The move thus happens between a name and its value, where the reader has to carry over
    // its position and its open containers.
    ASSERT_TRUE(first.ReadProperty());
    JsonReader second = std::move(first);
    // The value contains an escape, so its text differs from the bytes in the buffer and has to be
    // decoded after the move.
    EXPECT_EQ(second.ReadString(), "xA");
    // Returning false also takes the object's closing brace. Without that, ReadInt32 on the next
    // line would meet the brace instead of the 2.
    EXPECT_FALSE(second.ReadProperty());
    EXPECT_EQ(second.ReadInt32(), 2);
    // ReadItem does the same for the array's closing bracket, which leaves nothing for the final
    // Read.
    EXPECT_FALSE(second.ReadItem());
    EXPECT_FALSE(second.Read());
}

TEST(JsonReader, DecodesStrings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("x\uD83D\uDE00y")", "x\xF0\x9F\x98\x80y"},
        {"\"a long run of plain text before an \\u0045scape\"", "a long run of plain text before an Escape"},
    };
    for (const auto& [doc, text] : cases) {
        JsonReader reader(doc);
        ASSERT_TRUE(reader.Read());
        EXPECT_EQ(reader.GetString(), text) << doc;
    }
}

// Strict means the number must be written as an integer and fit into 32 bits. 1.0 and 1e2 are
// refused although their values are whole, and "5" in quotes is not converted. The limits are
// tested on both sides: 2147483647 passes and 2147483648 does not. Null has a fault of its own.
TEST(JsonReader, ReadsStrictInt32) {
    struct Case {
        const char* doc;
        std::optional<int32_t> value;
        JsonFault fault = JsonFault::NotInt32;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"12345678901", std::nullopt},
        {"1.0", std::nullopt},
        {"1e2", std::nullopt},
        {"\"5\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt, JsonFault::NullNotAllowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        // No Read comes first: the typed read fetches the token itself.
        JsonReader reader{std::string_view(c.doc)};
        if (c.value) {
            EXPECT_EQ(reader.ReadInt32(), *c.value);
            continue;
        }
        // Caught by hand instead of with EXPECT_THROW because the fault and offset need checking
        // too. ADD_FAILURE does not leave the loop, so the remaining rows still run.
        try {
            reader.ReadInt32();
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.Fault, c.fault);
            // None of the documents has leading white space, so the refused value starts at 0, and
            // that is the position reported even for a number that turns out too large only at its
            // last digit.
            EXPECT_EQ(e.Offset, 0u);
        }
    }
}

// The skipped object contains nested arrays, an object and a string holding a brace. Counting raw
// braces would stop at the one inside the string; a correct skip ends behind the object, with
// "keep" as the next name.
TEST(JsonReader, SkipsValuesWhole) {
    const std::string doc = R"({"skip": {"a": [1, {"b": [[]]}], "c": "}"}, "keep": 7})";
    JsonReader reader(doc);
    reader.ReadStartObject();
    ASSERT_TRUE(reader.ReadProperty());
    EXPECT_EQ(reader.GetString(), "skip");
    // Called while the name is the current token; it passes over the value belonging to that name.
    reader.SkipValue();
    ASSERT_TRUE(reader.ReadProperty());
    EXPECT_EQ(reader.GetString(), "keep");
    EXPECT_EQ(reader.ReadInt32(), 7);
    EXPECT_FALSE(reader.ReadProperty());
    EXPECT_FALSE(reader.Read());

    // Nesting inside a skipped value counts as well.
    for (int levels : {63, 64}) {
        // The outer object is a level too, so 63 arrays reach 64 levels, the deepest accepted, and
        // 64 arrays reach 65.
        const std::string deep = "{\"skip\":" + Nested(levels, "[", "]") + "}";
        JsonReader r(deep);
        r.ReadStartObject();
        ASSERT_TRUE(r.ReadProperty());
        if (levels == 63) {
            r.SkipValue();
            // After the skip the object must end, which shows that the closing brackets of all 63
            // arrays were taken.
            EXPECT_FALSE(r.ReadProperty());
        } else {
            try {
                r.SkipValue();
                ADD_FAILURE() << "65 levels accepted while skipping";
            } catch (const JsonError& e) {
                EXPECT_EQ(e.Fault, JsonFault::TooDeep);
            }
        }
    }
}

// One array is read front to back, each call taking the next item. The order of calls has to match
// the order of items, so adding or removing a call shifts what the later ones see.
TEST(JsonReader, TypedReadsCheckTheKind) {
    JsonReader reader{std::string_view(R"([null, {}, "s", 1, true, null, null])")};
    ASSERT_TRUE(reader.ReadStartArrayOrNull());
    // False stands for the null, which is consumed. The same call on the next line then finds the
    // empty object and returns true.
    EXPECT_FALSE(reader.ReadStartObjectOrNull());
    EXPECT_TRUE(reader.ReadStartObjectOrNull());
    EXPECT_FALSE(reader.ReadProperty());
    EXPECT_EQ(reader.ReadStringOrNull(), std::optional<std::string_view>("s"));
    // The refused number is consumed as well, since ReadBoolean on the next line gets the true
    // behind it. A wrong kind therefore does not leave the reader stuck on the item.
    EXPECT_THROW(reader.ReadString(), JsonError);  // a number
    EXPECT_TRUE(reader.ReadBoolean());
    try {
        reader.ReadString();
        ADD_FAILURE();
    } catch (const JsonError& e) {
        // A null gets this more specific fault rather than one for a wrong kind. It too is
        // consumed, leaving the last null to ReadStringOrNull.
        EXPECT_EQ(e.Fault, JsonFault::NullNotAllowed);
    }
    EXPECT_EQ(reader.ReadStringOrNull(), std::nullopt);
    EXPECT_FALSE(reader.ReadItem());
    EXPECT_FALSE(reader.Read());
}

// The argument is UTF-8, and what counts is the number of UTF-16 units it becomes, not its bytes:
// the three bytes of U+20AC give one unit. Empty text and text of two units both give no value.
TEST(JsonReader, SingleUtf16Unit) {
    EXPECT_EQ(JsonReader::SingleUtf16Unit("M"), u'M');
    EXPECT_EQ(JsonReader::SingleUtf16Unit("\xC3\xA9"), u'\u00e9');
    EXPECT_EQ(JsonReader::SingleUtf16Unit("\xE2\x82\xAC"), u'\u20ac');
    EXPECT_EQ(JsonReader::SingleUtf16Unit(""), std::nullopt);
    EXPECT_EQ(JsonReader::SingleUtf16Unit("MO"), std::nullopt);
    EXPECT_EQ(JsonReader::SingleUtf16Unit("\xF0\x9F\x98\x80"), std::nullopt);  // two units
}

// RapidJSON, with the same strictness switched on, serves as an independent
// judge of which mutated documents are well-formed JSON.
namespace {

// Gives RapidJSON the reader's own nesting limit, without which deeply nested documents would be
// judged differently. A handler that returns false makes RapidJSON stop with an error. The
// callbacks not defined here come from the base class and return true.
struct DepthLimit : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimit> {
    int depth = 0;
    bool StartObject() { return ++depth <= JsonReader::MaxDepth; }
    // The comma operator lowers the depth and then yields true, so closing a container never stops
    // the parse.
    bool EndObject(rapidjson::SizeType) { return --depth, true; }
    bool StartArray() { return ++depth <= JsonReader::MaxDepth; }
    bool EndArray(rapidjson::SizeType) { return --depth, true; }
};

// IsError covers malformed text and a stop by DepthLimit alike. The flag makes RapidJSON check the
// UTF-8 inside strings, which it does not do by default. Other text after the root is already an
// error, as no flag here tells it to stop early.
bool RapidJsonAccepts(const std::string& doc) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(doc.data(), doc.size());
    DepthLimit handler;
    return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError();
}

}  // namespace

TEST(JsonReader, AgreesWithRapidJsonOnMutatedDocuments) {
    const std::string seed =
        R"({"Codes": {"-12": {"C": ",00,01,", "P": null}}, "S": [1, 2, -3, 4.5e1], "T": true, )"
        "\"\xC3\xA9t\xC3\xA9\": [\"a\\nb\", \"\\u00e9\", false, {}, []]}";
    // No NUL byte (RapidJSON takes it for the end) and no 'c' or 'D' (no
    // escaped low surrogates, which this RapidJSON release lets through).
    const std::string alphabet = "{}[],:\"\\ \n/*01-+.eEtrufalsn\xC3\xA9\x80\xED\xA0\xF4\x90\xFF";
    // A fixed seed and plain remainders instead of a standard distribution, whose results may
    // differ between libraries. The same documents thus come up in each run, and a failure can be
    // repeated.
    std::mt19937 rng(12345);
    int disagreements = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string doc = seed;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            // The range includes doc.size(), so an insertion can also append. Erasing and
            // replacing have no byte there and leave the document as it is, hence their checks.
            const size_t at = rng() % (doc.size() + 1);
            const char ch = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0: doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(at), ch); break;
                case 1: if (at < doc.size()) doc.erase(at, 1); break;
                default: if (at < doc.size()) doc[at] = ch; break;
            }
        }
        const bool ours = !Walk(doc).has_value();
        if (ours != RapidJsonAccepts(doc)) {
            ++disagreements;
            ADD_FAILURE() << "disagreement (ours " << ours << ") on: " << doc;
            // Ends the run at the sixth disagreement, since one mistake in the reader could
            // otherwise report thousands of documents.
            if (disagreements > 5) break;
        }
    }
}

namespace {

// Every token as text: kind, depth, offsets and string text.
std::vector<std::string> Tokens(std::string_view doc, bool plainMembers) {
    // With plainMembers set, the one-step call is tried before each Read; otherwise only Read is
    // used. Both routes must give identical lists, so a token has to be written the same way
    // whichever route found it.
    std::vector<std::string> tokens;
    JsonReader reader(doc);
    const auto add = [&](std::string_view name) {
        // Form: kind@depth:start-consumed, with "=text" added for a string. The consumed count is
        // included so that two routes giving the same token but stopping at different bytes are
        // told apart.
        std::string token = std::to_string(static_cast<int>(reader.TokenType())) + "@" +
                            std::to_string(reader.Depth()) + ":" + std::to_string(reader.TokenOffset()) + "-" +
                            std::to_string(reader.BytesConsumed());
        if (reader.TokenType() == JsonTokenType::String) token += "=" + std::string(reader.GetString());
        tokens.push_back(std::string(name) + token);
    };
    for (;;) {
        std::string_view name;
        // Tried at every position, also before the root and between array items. Where it returns
        // false, the Read below must find the reader unmoved, or a token would be missing from the
        // list.
        if (plainMembers && reader.ReadPlainStringMember(name)) {
            // Two tokens in one step: the name, then the value.
            tokens.push_back("5@" + std::to_string(reader.Depth()) + ":" + std::string(name));
            add("");
            continue;
        }
        if (!reader.Read()) break;
        if (reader.TokenType() == JsonTokenType::PropertyName) {
            // Names are written without offsets, because after the one-step call the reader
            // already describes the value and the name's position is gone.
            tokens.push_back("5@" + std::to_string(reader.Depth()) + ":" + std::string(reader.GetString()));
            continue;
        }
        add("");
    }
    return tokens;
}

}  // namespace

// Reading "name":"value" members in one step leaves the reader exactly where
// two Read calls would, and passes over every member it cannot take whole.
TEST(JsonReaderPlainMembers, AgreeWithReadingTokenByToken) {
    // Leaves 80 bytes of input behind the members. The last document goes without it, so that the
    // one-step read is also tried close to the end of the buffer.
    const std::string pad(80, ' ');
    const std::vector<std::string> docs = {
        R"({"A_1":"x","B_2":"yy","C_3":{"D_1":"z"},"E":["a","b"],"F":1,"G":null,"H":"last"})" + pad,
        R"([{"A":"1"},{"B":"2","C":{"D":{"E":"3"}}}])" + pad,
        R"({"esc\u0041":"v","B":"\u00E9","C":"caf)" "\xC3\xA9" R"(","D" : "spaced","E":"ok"})" + pad,
        R"({"Long)" + std::string(70, 'n') + R"(":"v","Value":")" + std::string(70, 'v') + R"(","X":"y"})" + pad,
        R"({"A":"near the end"})",
    };
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(Tokens(doc, true), Tokens(doc, false));
    }
    // Where the machine has the fast step, it does take the plain members of
    // a compact document; elsewhere it takes none, and Read (above) reads
    // every member.
    JsonReader reader(docs[0]);
    // Takes the opening brace; the one-step call expects to stand before a member.
    ASSERT_TRUE(reader.Read());
    std::string_view name;
    if (!JsonReader::ReadsPlainMembersInOneStep) {
        EXPECT_FALSE(reader.ReadPlainStringMember(name));
        return;
    }
    ASSERT_TRUE(reader.ReadPlainStringMember(name));
    EXPECT_EQ(name, "A_1");
    EXPECT_EQ(reader.GetString(), "x");
    ASSERT_TRUE(reader.ReadPlainStringMember(name));
    EXPECT_EQ(name, "B_2");
    // The member is refused as a whole: its name is plain, but its value is not a string.
    EXPECT_FALSE(reader.ReadPlainStringMember(name));  // C_3 holds an object
}
