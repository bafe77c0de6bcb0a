/*
 * Reads a format text once into an ordered list of literals and digit fields, then matches values
 * against that list from left to right. The constructor runs Read, which cuts the text into
 * literals for AddLiteral and letter runs for AddToken; any refusal drops the list and leaves the
 * format invalid. Matches first settles the shape, collecting a number per field, and only then
 * judges clock and calendar ranges. The X12 formats are shared instances built on first use.
 */
#include "validation/DateTimeFormat.h"

#include <array>

namespace Rov::Uridodu {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

DateTimeFormat::DateTimeFormat(std::string_view format, Kind kind) : _kind(kind) {
    _valid = !format.empty() && Read(format);
    if (!_valid) _parts.clear();
}

// Neighbouring literal text is joined into one part, so a multi-byte character that arrives byte
// by byte ends up whole again and Matches compares it in one step.
void DateTimeFormat::AddLiteral(std::string_view text) {
    if (!_parts.empty() && _parts.back().What == Field::Literal) {
        _parts.back().Literal.append(text);
        return;
    }
    Part part;
    part.Literal = std::string(text);
    _parts.push_back(std::move(part));
}

bool DateTimeFormat::AddToken(char letter, std::size_t run) {
    Part part;
    // Answers true so that it can follow a run-length test with &&: the part is filled only when
    // the run is allowed, and the result goes straight into known.
    auto digits = [&](Field field, uint8_t min, uint8_t max) {
        part.What = field;
        part.MinDigits = min;
        part.MaxDigits = max;
        return true;
    };
    // One or two letters: a field of one or two digits, or of exactly two.
    auto pair = [&](Field field) { return run <= 2 && digits(field, run == 1 ? 1 : 2, 2); };
    bool known = false;
    const bool date = _kind == Kind::Date;
    switch (letter) {
    case 'y':
        // A run of three, or of five and more, ends as false and makes the whole format invalid.
        known = date && (run <= 2 ? digits(Field::ShortYear, run == 1 ? 1 : 2, 2)
                                  : run == 4 && digits(Field::Year, 4, 4));
        break;
    case 'M':
        known = date && pair(Field::Month);
        break;
    case 'd':
        known = date && pair(Field::Day);
        break;
    case 'H':
        known = pair(Field::Hour);
        break;
    case 'h':  // in a date, a 12-hour clock, which needs AM/PM
        known = !date && pair(Field::Hour);
        break;
    case 'm':
        known = pair(Field::Minute);
        break;
    case 's':
        known = pair(Field::Second);
        break;
    case 'f':
    case 'F':
        // The run is tested before the casts, so it fits a uint8_t. "ff" asks for exactly two
        // digits, "FF" takes none to two.
        known = run <= 7 && digits(Field::Fraction, letter == 'f' ? static_cast<uint8_t>(run) : 0,
                                   static_cast<uint8_t>(run));
        break;
    case 't':
    case 'z':
    case 'K':
    case 'g':
        return false;  // AM/PM, offsets, eras: not read here
    default:
        // A letter without meaning is a literal in a date format; a
        // duration format has no such letters.
        if (!date) return false;
        AddLiteral(std::string(run, letter));
        return true;
    }
    if (!known) return false;
    // A field given twice (a year in two widths too) has no one value.
    auto same = [](Field f) { return f == Field::ShortYear ? Field::Year : f; };
    // hh and HH both give Field::Hour, so a time format holding both is refused here too.
    for (const Part& earlier : _parts)
        if (earlier.What != Field::Literal && same(earlier.What) == same(part.What)) return false;
    _parts.push_back(std::move(part));
    return true;
}

bool DateTimeFormat::Read(std::string_view format) {
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '\'' || c == '"') {
            std::string literal;
            std::size_t j = i + 1;
            // Inside quotes a backslash takes the next character as it is, which lets the literal
            // hold its own quote; the other kind of quote is plain text.
            for (; j < format.size() && format[j] != c; ++j) {
                if (format[j] == '\\') {
                    if (++j == format.size()) return false;
                }
                literal.push_back(format[j]);
            }
            if (j == format.size()) return false;  // not closed
            AddLiteral(literal);
            i = j + 1;
        } else if (c == '\\') {
            if (i + 1 == format.size()) return false;
            AddLiteral(format.substr(i + 1, 1));
            i += 2;
        } else if (c == '%') {
            // "%d": the one-letter token d alone; it must be followed by a letter.
            if (i + 1 == format.size() || !IsAsciiLetter(format[i + 1])) return false;
            ++i;
        } else if (IsAsciiLetter(c)) {
            // "yyyyMMdd" is handed on as y with 4, M with 2 and d with 2.
            std::size_t run = 1;
            while (i + run < format.size() && format[i + run] == c) ++run;
            if (!AddToken(c, run)) return false;
            i += run;
        } else {
            // A multi-byte character is copied whole, byte by byte.
            AddLiteral(format.substr(i, 1));
            ++i;
        }
    }
    return true;
}

bool DateTimeFormat::Matches(std::string_view value) const noexcept {
    if (!_valid) return false;
    // Both arrays are indexed by Field; seen tells a field that read 0 from one the format lacks.
    std::array<int, static_cast<std::size_t>(Field::Count)> found{};
    std::array<bool, static_cast<std::size_t>(Field::Count)> seen{};
    std::size_t at = 0;
    for (const Part& part : _parts) {
        if (part.What == Field::Literal) {
            // at never passes the end of value, which matters because compare throws beyond it and
            // this method is noexcept. A value that ends inside the literal compares unequal.
            if (value.compare(at, part.Literal.size(), part.Literal) != 0) return false;
            at += part.Literal.size();
            continue;
        }
        int number = 0;
        std::size_t count = 0;
        // Digits are taken greedily and never given back: under "Md" the value "11" goes wholly to
        // the month, and the day then fails for want of a digit. MaxDigits is at most 7, so number
        // cannot overflow.
        while (count < part.MaxDigits && at < value.size() && value[at] >= '0' && value[at] <= '9') {
            number = number * 10 + (value[at] - '0');
            ++at;
            ++count;
        }
        if (count < part.MinDigits) return false;
        found[static_cast<std::size_t>(part.What)] = number;
        seen[static_cast<std::size_t>(part.What)] = true;
    }
    if (at != value.size()) return false;

    auto get = [&](Field field, int fallback) {
        return seen[static_cast<std::size_t>(field)] ? found[static_cast<std::size_t>(field)] : fallback;
    };
    if (get(Field::Hour, 0) > 23 || get(Field::Minute, 0) > 59 || get(Field::Second, 0) > 59) return false;
    if (_kind == Kind::Time) return true;
    int year = 2000;  // a leap year, for formats without one
    if (seen[static_cast<std::size_t>(Field::Year)]) year = found[static_cast<std::size_t>(Field::Year)];
    // Two digits mean 2000 to 2099: "000229" passes because 2000 is a leap year, "010229" fails.
    if (seen[static_cast<std::size_t>(Field::ShortYear)]) year = 2000 + found[static_cast<std::size_t>(Field::ShortYear)];
    const int month = get(Field::Month, 1);
    const int day = get(Field::Day, 1);
    return IsDate(year, month, day);
}

const DateTimeFormat& DateTimeFormat::ShortDate() {
    static const DateTimeFormat format("yyMMdd", Kind::Date);
    return format;
}

const DateTimeFormat& DateTimeFormat::LongDate() {
    static const DateTimeFormat format("yyyyMMdd", Kind::Date);
    return format;
}

// The result points to a static instance that the caller does not own. The first call builds all
// four, whatever the length.
const DateTimeFormat* DateTimeFormat::TimeOfLength(std::size_t length) {
    static const DateTimeFormat minutes("hhmm", Kind::Time);
    static const DateTimeFormat seconds("hhmmss", Kind::Time);
    static const DateTimeFormat tenths("hhmmssf", Kind::Time);
    static const DateTimeFormat hundredths("hhmmssff", Kind::Time);
    switch (length) {
    case 4: return &minutes;
    case 6: return &seconds;
    case 7: return &tenths;
    case 8: return &hundredths;
    default: return nullptr;
    }
}

}  // namespace Rov::Uridodu
