/*
 * Tests a log file class from its text formatting down to the bytes on disk. The formatting tests
 * call static functions with fixed points in time, so their expected lines are exact and need no
 * file. The file tests each work in a directory of their own under the system's temporary
 * directory and remove it at the end. Paths and UTF-8 are checked last, by handing in byte
 * sequences on both sides of each limit.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "interface/LogFile.h"

using Korvantis::X12::Tools::IsValidUtf8;
using Korvantis::X12::Tools::LogFile;
using namespace std::chrono;

namespace {

// Joins a calendar day and a time of day into a clock value. The cast is needed because the
// clock's tick may be coarser than a nanosecond; anything finer is dropped.
system_clock::time_point At(sys_days day, nanoseconds sinceMidnight) {
    return system_clock::time_point(duration_cast<system_clock::duration>(day.time_since_epoch() + sinceMidnight));
}

// Binary mode returns the bytes as stored, so the mark and the line ends can be compared exactly.
// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps simultaneous runs apart, and name keeps the tests of one run apart. The
// directory is removed, not created: a caller that needs it must create it first.
std::filesystem::path FreshDirectory(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("x12tools-unit-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    return dir;
}

}  // namespace

// The last digit stands for 100 ns, so 123456700 ns gives 1234567. Smaller parts are cut off, not
// rounded: 50 ns stays at 0000000, and 999999900 ns does not carry into the next second.
TEST(LogFile, TimeHasSevenFractionDigitsInUtc) {
    const std::pair<system_clock::time_point, std::string> cases[] = {
        {At(2026y / 12 / 15, 4h + 48min + 40s + 123456700ns), "2026-12-15T04:48:40.1234567Z"},
        {At(2024y / 2 / 29, 23h + 59min + 59s + 999999900ns), "2024-02-29T23:59:59.9999999Z"},
        {At(1970y / 1 / 1, 0ns), "1970-01-01T00:00:00.0000000Z"},
        {At(2001y / 9 / 9, 1h + 46min + 40s + 50ns), "2001-09-09T01:46:40.0000000Z"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(LogFile::FormatTime(time), text);
    // For the current time only the form can be checked, not the value.
    const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z)");
    EXPECT_TRUE(std::regex_match(LogFile::FormatTime(system_clock::now()), form));
}

// The number goes into the brackets as given, sign included. The returned text has no line end;
// that is added when a line is written to the file.
TEST(LogFile, LineForms) {
    const auto t = At(2026y / 12 / 15, 4h + 48min + 40s + 123456700ns);
    EXPECT_EQ(LogFile::MessageLine(t, 4, "boom"), "[2026-12-15T04:48:40.1234567Z] [4] boom");
    EXPECT_EQ(LogFile::MessageLine(t, -2, "x y"), "[2026-12-15T04:48:40.1234567Z] [-2] x y");
    EXPECT_EQ(LogFile::OpeningLine(t), "[2026-12-15T04:48:40.1234567Z] logger initialized");
    EXPECT_EQ(LogFile::ClosingLine(t), "[2026-12-15T04:48:40.1234567Z] logger shutdown");
}

// A message holds text of the caller's documents, so it must not break its
// line nor send terminal escapes; everything else stays as it is.
TEST(LogFile, MessagesAreEscapedToStayOnOneLine) {
    // Some literals are split, as in "\xC2\x9B" "31m", because a hex escape takes all hex digits
    // that follow and would swallow the 31. The NUL row passes its length for a similar reason:
    // the literal would otherwise end there.
    const std::pair<std::string, std::string> escaped[] = {
        {"a\nb", R"(a\nb)"},
        {"a\rb", R"(a\rb)"},
        {"a\r\nb", R"(a\r\nb)"},
        {"a\tb", R"(a\tb)"},
        {"\b\f", R"(\b\f)"},
        {std::string("a\0b", 3), R"(a\u0000b)"},
        {"\x01\x1F", R"(\u0001\u001F)"},
        {"\x1B[31mred", R"(\u001B[31mred)"},
        {"a\x7F", R"(a\u007F)"},
        {"\xC2\x85", R"(\u0085)"},          // next line
        {"\xC2\x9B" "31m", R"(\u009B31m)"},  // control sequence introducer
        {"\xC2\x9F", R"(\u009F)"},
        {"a\xE2\x80\xA8" "b", R"(a\u2028b)"},
        {"\xE2\x80\xA9", R"(\u2029)"},
        // Next to bytes that are not well-formed UTF-8, which stay.
        {"\xF0\xC2\x85", "\xF0" R"(\u0085)"},
        {"\xC2\x7F", "\xC2" R"(\u007F)"},
        {"\xFF\n", "\xFF" R"(\n)"},
    };
    // Backslashes are not doubled, so a message that already contains the two characters \n looks
    // the same in the log as an escaped line feed. The escaped form cannot be turned back into the
    // original with certainty.
    const std::string unchanged[] = {
        "",
        "plain text",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
        "\xC2\xA0\xC2\xA9",              // U+00A0, U+00A9: past the C1 controls
        "\xE2\x80\xA7\xE2\x80\xAA",      // U+2027, U+202A
        R"(a\nb\u001B\)",                // a backslash, as an escape would read or alone
        "bad\xFF\xC3(",
        "\xC2",                          // cut short
        "\xE2\x80",
    };
    const auto t = At(2026y / 12 / 15, 4h + 48min + 40s + 123456700ns);
    auto check = [&](const std::string& message, const std::string& expected) {
        SCOPED_TRACE(testing::PrintToString(message));
        // Starts with text already present, to show that AppendEscaped adds to the string and does
        // not replace it.
        std::string out = "kept ";
        LogFile::AppendEscaped(out, message);
        EXPECT_EQ(out, "kept " + expected);
        EXPECT_EQ(LogFile::MessageLine(t, 4, message), "[2026-12-15T04:48:40.1234567Z] [4] " + expected);
    };
    for (const auto& [message, expected] : escaped) check(message, expected);
    for (const auto& message : unchanged) check(message, message);
}

// The first Open creates the file and puts the byte-order mark in front. The second finds content,
// adds no mark and writes after the existing line.
TEST(LogFile, MarkOnlyForAnEmptyFileAndLinesEndWithLineFeed) {
    const auto dir = FreshDirectory("mark");
    std::filesystem::create_directories(dir);
    const auto path = (dir / "x.log").string();
    {
        auto file = LogFile::Open(path);
        file->WriteLine("one");
        file->Close();
    }
    {
        // No Close here: leaving the block must be enough to get the line into the file before it
        // is read below.
        auto file = LogFile::Open(path);
        file->WriteLine("two");
    }
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBFone\ntwo\n");
    std::filesystem::remove_all(dir);
}

// Open refuses a directory and does not create missing parents; that is left to
// CreateParentDirectories. Writing after Close throws instead of losing the line silently.
TEST(LogFile, OpenFailures) {
    const auto dir = FreshDirectory("fail");
    std::filesystem::create_directories(dir);
    EXPECT_THROW(LogFile::Open(dir.string()), std::system_error);
    EXPECT_THROW(LogFile::Open((dir / "missing" / "x.log").string()), std::system_error);
    auto file = LogFile::Open((dir / "x.log").string());
    file->Close();
    EXPECT_THROW(file->WriteLine("late"), std::system_error);
    std::filesystem::remove_all(dir);
}

// FreshDirectory leaves nothing behind, so three levels have to be created: dir, a and b. A second
// call must accept them, and a bare file name has no parent to create.
TEST(LogFile, ParentDirectoriesAreCreated) {
    const auto dir = FreshDirectory("parents");
    const auto path = (dir / "a" / "b" / "x.log").string();
    LogFile::CreateParentDirectories(path);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    LogFile::CreateParentDirectories(path);  // existing is fine
    EXPECT_NO_THROW(LogFile::CreateParentDirectories("bare.log"));
    std::filesystem::remove_all(dir);
}

// Accepted bytes come back unchanged. The explicit length 7 keeps the NUL and the b behind it in
// the view; without it, the view would end at a valid "a.log".
TEST(LogFile, PathBytesMustBeUtf8WithoutNul) {
    EXPECT_EQ(LogFile::PathFromBytes("logs/x.log"), "logs/x.log");
    EXPECT_EQ(LogFile::PathFromBytes("l\xC3\xB6gs/\xE2\x82\xAC.log"), "l\xC3\xB6gs/\xE2\x82\xAC.log");
    EXPECT_THROW(LogFile::PathFromBytes(std::string_view("a.log\0b", 7)), std::invalid_argument);
    EXPECT_THROW(LogFile::PathFromBytes("bad\xFF.log"), std::invalid_argument);
}

// The rows sit at the limits: F4 8F BF BF is the last code point and F4 90 80 80 the first value
// past it. C0 AF would decode to 2F, a slash, which must be written as one byte, so the longer
// form is refused.
TEST(LogFile, Utf8Validation) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\xC3", false},                  // cut short
        {"\xE2\x82", false},
        {"\x80", false},                  // lone continuation
        {"\xC0\xAF", false},              // overlong
        {"\xE0\x80\xAF", false},          // overlong
        {"\xF0\x80\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3\x28", false},              // bad continuation
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << testing::PrintToString(text);
}
