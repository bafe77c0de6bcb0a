#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "x12/JsonOutput.h"

using Rov::Uridodu::ByteBuffer;
using Rov::Uridodu::JsonOutput;

namespace {

struct EscapeCase {
    const char* what;
    std::string input;
    std::string expected;
};

// A case reads as what it holds, in test names (ctest names a case by its
// printed parameter) and failure messages alike, not as a dump of its bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class JsonEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapeTest, EscapesLikeTheHtmlSafeWriter) {
    EXPECT_EQ(JsonOutput::Escape(GetParam().input), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonEscapeTest,
    testing::Values(
        EscapeCase{"plain text is copied", "ABC 123-xyz", "ABC 123-xyz"},
        EscapeCase{"quotation mark", "a\"b", "a\\u0022b"},
        EscapeCase{"backslash short form", "a\\b", "a\\\\b"},
        EscapeCase{"slash is left alone", "a/b", "a/b"},
        EscapeCase{"ampersand", "A&B", "A\\u0026B"},
        EscapeCase{"apostrophe", "O'Neil", "O\\u0027Neil"},
        EscapeCase{"plus", "1+1", "1\\u002B1"},
        EscapeCase{"less and greater", "<x>", "\\u003Cx\\u003E"},
        EscapeCase{"grave accent", "`", "\\u0060"},
        EscapeCase{"DEL", "\x7F", "\\u007F"},
        EscapeCase{"e acute", "caf\xC3\xA9", "caf\\u00E9"},
        EscapeCase{"three-byte character", "\xE2\x82\xAC", "\\u20AC"},
        EscapeCase{"outside the BMP as a surrogate pair", "\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
        EscapeCase{"control character", std::string("\x01\x1F", 2), "\\u0001\\u001F"},
        EscapeCase{"NUL", std::string("a\0b", 3), "a\\u0000b"},
        EscapeCase{"tab", "a\tb", "a\\tb"},
        EscapeCase{"short forms", "\b\f\n\r", "\\b\\f\\n\\r"},
        EscapeCase{"stray continuation byte", "a\x80z", "a\\uFFFDz"},
        EscapeCase{"cut-short sequence", "a\xE2\x82", "a\\uFFFD\\uFFFD"},
        EscapeCase{"empty", "", ""}));

TEST(JsonOutputTest, PlacesCommasBetweenValuesAndAfterClosingBrackets) {
    ByteBuffer buffer;
    JsonOutput out;
    out.SetTarget(&buffer);
    out.StartArray();
    out.StartObject();
    out.WriteName("a");
    out.WriteString("1");
    out.WriteEncodedName(JsonOutput::EncodeName("b<"));
    out.StartArray();
    out.WriteString("x");
    out.WriteString("y");
    out.EndArray();
    out.WriteEncodedMember(JsonOutput::EncodeName("c"), "&");
    out.WriteName("d");
    out.WriteNull();
    out.EndObject();
    out.StartObject();
    out.EndObject();
    out.EndArray();
    EXPECT_EQ(buffer.View(), R"([{"a":"1","b\u003C":["x","y"],"c":"\u0026","d":null},{}])");
}

TEST(JsonOutputTest, SwitchingTargetStartsWithoutPendingComma) {
    ByteBuffer main, part;
    JsonOutput out;
    out.SetTarget(&main);
    out.StartArray();
    out.WriteString("a");
    out.SetTarget(&part);
    out.StartObject();
    out.EndObject();
    EXPECT_EQ(part.View(), "{}");
    out.SetTarget(&main, true);
    out.WriteString("b");
    EXPECT_EQ(main.View(), R"(["a","b")");
}

// Text longer than JsonOutput::kLongText is escaped a piece at a time.
// Texts that put a character of every width, a short escape and malformed
// sequences on each side of the first piece's end (starting up to four
// bytes before it) come out as the whole-text escape makes them, from each
// writer that takes text.
std::vector<std::string> LongTexts() {
    const char* characters[] = {"\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\xC3\xA9", "\n", "\xE2\x82" "z",
                                "\xF0\x9F\x98" "z", "\x80\x80\x80\x80", "\xFF<"};
    std::vector<std::string> texts;
    for (const std::string_view character : characters)
        for (std::size_t before = 0; before <= 4; ++before) {
            std::string text(JsonOutput::kLongText - before, 'a');
            text.append(character).append("+end");
            texts.push_back(std::move(text));
        }
    return texts;
}

// head + escaped + tail, joined by appending (GCC 12 warns falsely of
// overlapping copies when a literal and a temporary are concatenated).
std::string Framed(std::string_view head, std::string_view escaped, std::string_view tail) {
    std::string framed(head);
    framed.append(escaped).append(tail);
    return framed;
}

struct LongWrite {
    const char* what;
    void (*write)(JsonOutput& out, std::string_view text);
    std::string (*expected)(std::string_view escaped);
};

void PrintTo(const LongWrite& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class LongTextTest : public testing::TestWithParam<LongWrite> {};

// After a value (so that a comma is due) the writer writes the long text.
TEST_P(LongTextTest, ComesOutAsTheWholeTextEscape) {
    for (const std::string& text : LongTexts()) {
        ByteBuffer buffer;
        JsonOutput out;
        out.SetTarget(&buffer);
        out.StartArray();
        out.WriteNull();
        GetParam().write(out, text);
        out.WriteNull();
        // Compared whole, reported by where they part: a dump of either would run to many kilobytes.
        const std::string_view written = buffer.View();
        const std::string wanted = Framed("[null,", GetParam().expected(JsonOutput::Escape(text)), ",null");
        EXPECT_TRUE(written == wanted) << "text of " << text.size() << " bytes, from byte "
                                       << std::mismatch(written.begin(), written.end(), wanted.begin(), wanted.end())
                                                  .first -
                                              written.begin();
    }
}

// Room for the worst case of the whole text at once would fault in six
// times the text; piece by piece, what the buffer has faulted in stays
// within a small multiple of what it holds.
TEST_P(LongTextTest, TakesRoomAsItIsWritten) {
    const std::string text(16u << 20, 'x');
    {
        ByteBuffer buffer;
        JsonOutput out;
        out.SetTarget(&buffer);
        GetParam().write(out, text);
        EXPECT_EQ(buffer.Size(), GetParam().expected(text).size());
        EXPECT_LE(buffer.Capacity(), 2 * buffer.Size());
    }
    ByteBuffer::ReleaseSpare();
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LongTextTest,
    testing::Values(
        LongWrite{"a string", [](JsonOutput& out, std::string_view text) { out.WriteString(text); },
                  [](std::string_view escaped) { return Framed("\"", escaped, "\""); }},
        LongWrite{"a name", [](JsonOutput& out, std::string_view text) { out.WriteName(text); out.WriteNull(); },
                  [](std::string_view escaped) { return Framed("\"", escaped, "\":null"); }},
        LongWrite{"a member", [](JsonOutput& out, std::string_view text) { out.WriteEncodedMember("\"n\":", text); },
                  [](std::string_view escaped) { return Framed("\"n\":\"", escaped, "\""); }}));

TEST(ByteBufferTest, GrowsAcrossManyAppends) {
    ByteBuffer buffer;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        buffer.Append("abc", 3);
        buffer.Push('|');
        expected += "abc|";
    }
    EXPECT_EQ(buffer.View(), expected);
    ByteBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.Size(), expected.size());
    EXPECT_EQ(buffer.Size(), 0u);
}

}  // namespace

namespace {

// Past the malloc range a buffer lives on a mapping of its own that grows in
// place and is kept as the process's spare when freed.
TEST(ByteBufferTest, LargeBuffersKeepTheirBytesThroughGrowthAndReuse) {
    std::string chunk(1000, 'x');
    for (int round = 0; round < 2; ++round) {
        ByteBuffer buffer;
        std::size_t written = 0;
        for (int i = 0; written < (9u << 20); ++i) {
            chunk[0] = static_cast<char>('a' + i % 26);
            buffer.Append(chunk);
            written += chunk.size();
        }
        ASSERT_EQ(buffer.Size(), written);
        std::string_view view = buffer.View();
        for (std::size_t at = 0, i = 0; at < view.size(); at += 1000, ++i)
            ASSERT_EQ(view[at], static_cast<char>('a' + i % 26)) << at;
        ByteBuffer other;
        other.Append("small");
        swap(buffer, other);
        EXPECT_EQ(buffer.View(), "small");
        EXPECT_EQ(other.Size(), written);
    }
    ByteBuffer::ReleaseSpare();
    ByteBuffer::ReleaseSpare();
}

// Kilobytes of lazily freed memory in the process (0 when the kernel does
// not report it).
long LazyFreeKilobytes() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "LazyFree:" && in >> value) return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// A buffer larger than what the process may keep between calls keeps only
// its head resident: the tail is handed back lazily (or unmapped where the
// kernel cannot do that). The next large buffer starts from what is kept,
// grows past it and keeps every byte.
TEST(ByteBufferTest, WhatIsKeptBetweenCallsIsCapped) {
    constexpr std::size_t kKept = 64u << 20;
    constexpr std::size_t kLarge = 70u << 20;
    ByteBuffer::ReleaseSpare();
    for (int round = 0; round < 2; ++round) {
        long lazyBefore = 0;
        {
            ByteBuffer buffer;
            for (std::size_t written = 0; written < kLarge; written += 4096) {
                char* p = buffer.Reserve(4096);
                std::memset(p, 'a' + static_cast<int>(written / 4096 % 26), 4096);
                buffer.CommitTo(p + 4096);
            }
            std::string_view view = buffer.View();
            ASSERT_EQ(view.size(), kLarge);
            for (std::size_t at = 0; at < view.size(); at += 4096) {
                ASSERT_EQ(view[at], static_cast<char>('a' + at / 4096 % 26)) << at;
                ASSERT_EQ(view[at + 4095], view[at]) << at;
            }
            lazyBefore = LazyFreeKilobytes();
        }
        const std::size_t spare = ByteBuffer::SpareCapacity();
        if (spare > kKept) {
            // Everything written past the head is lazily freed.
            EXPECT_GE(spare, kLarge);
            EXPECT_GE(LazyFreeKilobytes() - lazyBefore, static_cast<long>((kLarge - kKept) / 1024)) << round;
        } else {
            EXPECT_EQ(spare, kKept);
        }
    }
    {
        ByteBuffer small;
        small.Append(std::string(3u << 20, 'z'));
        EXPECT_EQ(ByteBuffer::SpareCapacity(), 0u) << "the spare is taken over by the next large buffer";
    }
    EXPECT_GT(ByteBuffer::SpareCapacity(), 0u);
    ByteBuffer::ReleaseSpare();
    EXPECT_EQ(ByteBuffer::SpareCapacity(), 0u);
}

}  // namespace
