/*
 * Runs a date and time format reader over two tables of rows. Each row builds a DateTimeFormat
 * from a text and a kind, asks whether it is valid, then matches a value against it. The first
 * table holds readable formats with values that pass and fail; the second holds formats that must
 * be refused and then match nothing. The kind counts as much as the text: "hhmm" is readable as a
 * time and refused as a date.
 */
#include <gtest/gtest.h>

#include "validation/DateTimeFormat.h"

using namespace Rov::Uridodu;

namespace {

constexpr auto Date = DateTimeFormat::Kind::Date;
constexpr auto Time = DateTimeFormat::Kind::Time;

}  // namespace

// Formats the caller may give, read once: which read, and what they accept.
TEST(DateTimeFormat, CustomFormats) {
    struct Case {
        const char* Format;
        DateTimeFormat::Kind Kind;
        const char* Value;
        bool Matches;
    };
    // Lower-case f demands its digits and upper-case F does not: "hhmmssfff" refuses "23595912",
    // which has two of three, while "hhmmssFF" takes "235959" with none.
    const Case cases[] = {
        {"MMddyyyy", Date, "12312024", true},
        {"MMddyyyy", Date, "1231202", false},    // short field
        {"MMddyyyy", Date, "123120245", false},  // value left over
        {"dd.MM.yy", Date, "29.02.24", true},
        {"dd.MM.yy", Date, "29.02.23", false},
        {"dd/MM/yyyy", Date, "01/12/2024", true},
        {"yyyyMMdd'T'HHmm", Date, "20241231T2359", true},
        {"yyyyMMddTHHmm", Date, "20241231T2359", true},   // a letter without meaning is a literal
        {"yyyyMMddTHHmm", Date, "20241231T2400", false},
        {"yyyyMMddHHmmss", Date, "20241231235960", false},
        {"MMdd", Date, "0229", true},     // without a year, a leap year is assumed
        {"M/d/yyyy", Date, "2/9/2024", true},
        {"M/d/yyyy", Date, "12/31/2024", true},
        {"M/d/yyyy", Date, "/9/2024", false},
        {"%d", Date, "7", true},
        {"yyyyMMdd\\Z", Date, "20240101Z", true},
        {"\"on \"yyyyMMdd", Date, "on 20240101", true},
        {"yyyyMMdd", Date, "2024 101", false},
        {"yyyyMMdd", Date, "-2024010", false},
        {"hhmm", Time, "2359", true},
        {"HHmm", Time, "0000", true},
        {"HHmm", Time, "2400", false},
        {"hh:mm", Time, "23:59", true},  // punctuation is a literal
        {"hhmmssfff", Time, "235959123", true},
        {"hhmmssfff", Time, "23595912", false},
        {"hhmmssFF", Time, "235959", true},
        {"hhmmssFF", Time, "2359591", true},
        {"h", Time, "9", true},
        {"h", Time, "24", false},
    };
    for (const Case& c : cases) {
        const DateTimeFormat format(c.Format, c.Kind);
        // Checked apart from the match, so that a row expecting false cannot pass merely because
        // its format was refused.
        EXPECT_TRUE(format.IsValid()) << c.Format;
        EXPECT_EQ(format.Matches(c.Value), c.Matches) << c.Format << " '" << c.Value << "'";
    }
}

// Formats this reader does not take match nothing, rather than something else.
TEST(DateTimeFormat, UnreadableFormats) {
    struct Case {
        const char* Format;
        DateTimeFormat::Kind Kind;
    };
    const Case cases[] = {
        {"", Date},          {"yyyyMMMdd", Date},  {"ddd yyyy", Date}, {"yyyyMMdd tt", Date}, {"hhmm", Date},
        {"yyyyMMddzz", Date}, {"yyy", Date},        {"yyyyyyyy", Date}, {"yyyyMMddyy", Date},  {"'open", Date},
        {"yyyy\\", Date},     {"%", Date},          {"ddhhmm", Time},   {"hhmmx", Time},       {"hhHH", Time},
        {"hhmmssffffffff", Time},
    };
    for (const Case& c : cases) {
        const DateTimeFormat format(c.Format, c.Kind);
        EXPECT_FALSE(format.IsValid()) << c.Format;
        // The probe is a real date, so "yyyyMMddzz" cut down to its readable start would match it
        // and fail here.
        EXPECT_FALSE(format.Matches("20240101")) << c.Format;
    }
}
