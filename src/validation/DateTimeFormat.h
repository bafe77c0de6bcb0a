#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rov::Uridodu {

// A strict reader of date and time values in one format, read once from a
// custom format text in the .NET style the call configuration uses
// ("yyyyMMdd", "MMddyyyy", "HHmm"), culture-invariant.
//
// Matching is exact: every field has the digits its token asks for (a
// single-letter token one or two, read greedily), only ASCII digits count,
// no blank is skipped, literals match byte for byte, and the whole value is
// used. The calendar is checked (month 01-12, day within its month, 29
// February only in leap years); hours are 00-23, minutes and seconds 00-59.
// strptime and std::get_time are no use here: they accept short fields and
// skip blanks.
//
// Tokens of a date format: yyyy (four digits), yy and y (2000 + the year), MM
// and M, dd and d, HH and H, mm and m, ss and s, f to fffffff (that many
// fraction digits), F to FFFFFFF (up to that many). A time format (read as a
// duration) takes hh, h, HH, H (all 00-23), mm, m, ss, s and the fractions.
// Literals: text in '...' or "...", a character after a backslash, and any
// character that is not a letter; in a date format, also letters that are no
// token (the "T" of "yyyyMMddTHHmm"). A token given twice, a token of the
// other kind, names of months or days, AM/PM and offsets make the format
// invalid, and an invalid format matches no value.
//
// A date format without a year is checked against a leap year, so 0229
// passes "MMdd"; a missing month or day counts as 1.
class DateTimeFormat {
public:
    enum class Kind : uint8_t { Date, Time };

    DateTimeFormat(std::string_view format, Kind kind);

    bool IsValid() const noexcept { return _valid; }
    bool Matches(std::string_view value) const noexcept;

    // Whether the day exists: year 1 or later, month 1-12, day within its
    // month (29 February only in leap years).
    static bool IsDate(int year, int month, int day) noexcept {
        static constexpr int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (year < 1 || month < 1 || month > 12 || day < 1) return false;
        if (day <= kDays[month - 1]) return true;
        return month == 2 && day == 29 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
    }

    // The X12 formats: dates "yyMMdd" and "yyyyMMdd", times "hhmm",
    // "hhmmss", "hhmmssf" and "hhmmssff".
    static const DateTimeFormat& ShortDate();
    static const DateTimeFormat& LongDate();
    // The X12 time format of a value of 4, 6, 7 or 8 characters; null otherwise.
    static const DateTimeFormat* TimeOfLength(std::size_t length);

private:
    enum class Field : uint8_t { Literal, Year, ShortYear, Month, Day, Hour, Minute, Second, Fraction, Count };
    struct Part {
        Field What = Field::Literal;
        uint8_t MinDigits = 0;
        uint8_t MaxDigits = 0;
        std::string Literal;
    };

    bool Read(std::string_view format);
    bool AddToken(char letter, std::size_t run);
    void AddLiteral(std::string_view text);

    std::vector<Part> _parts;
    Kind _kind;
    bool _valid = false;
};

}  // namespace Rov::Uridodu
