/*
 * Judges one element value by the type its definition names and by its length, and answers an
 * error code or 0. Describe turns the definition into a Kind, and the type check it selects may
 * also report the counted length, which spares the length check a second pass. Numbers and dates
 * are tried first as plain ASCII bytes and go to a decoding or format-driven check when that
 * cannot decide, so the two ways must keep giving the same answer. The date-period and repetition
 * checks need no instance.
 */
#include "validation/ElementValidator.h"

#include <algorithm>

#include "formats/FSet.h"
#include "text/Unicode.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {

namespace {

constexpr std::string_view kNumericPrefix = "X12_N";
constexpr std::string_view kDecimalPrefix = "X12_R";

// Calls visit(code point, byte offset) for each character until it answers
// false; ASCII costs no decoding. Ill-formed bytes arrive as U+FFFD.
template <class Visit>
bool EachCharacter(std::string_view value, Visit visit) noexcept {
    const char* const begin = value.data();
    const char* const end = begin + value.size();
    for (const char* p = begin; p < end;) {
        const auto b = static_cast<unsigned char>(*p);
        char32_t c = b;
        std::size_t n = 1;
        // DecodeUtf8 puts the character in c and returns how many bytes to step over.
        if (b >= 0x80) n = Unicode::DecodeUtf8(p, end, c);
        if (!visit(c, static_cast<std::size_t>(p - begin))) return false;
        p += n;
    }
    return true;
}

// Strips every '-' at the front, not just one; a value of nothing but '-' becomes empty and counts
// as length 0.
std::string_view TrimLeadingMinus(std::string_view value) noexcept {
    const std::size_t first = value.find_first_not_of('-');
    return first == std::string_view::npos ? std::string_view() : value.substr(first);
}

}  // namespace

ElementValidator::ElementValidator(const ValidateOptions& options)
    : _syntax(options.SyntaxSet.get()), _decimalPoint(options.DecimalPoint) {
    // An empty format text counts as none given. One that cannot be read is still kept, and since
    // an invalid format matches nothing, each date that passes the length test then answers
    // InvalidDate.
    if (options.DateFormat && !options.DateFormat->empty())
        _dateFormat.emplace(*options.DateFormat, DateTimeFormat::Kind::Date);
    if (options.TimeFormat && !options.TimeFormat->empty())
        _timeFormat.emplace(*options.TimeFormat, DateTimeFormat::Kind::Time);
}

ElementValidator::Kind ElementValidator::Describe(const Element& element) noexcept {
    Kind kind;
    kind.Period = IsDatePeriod(element);
    kind.Bounded = element.Min != 0 || element.Max != 0;
    kind.Min = element.Min;
    kind.Max = element.Max;
    // Without a type name there is no value check, but the bounds and the period flag set above
    // still apply, with the length counted whole.
    if (!element.T) return kind;
    const std::string_view t = *element.T;
    // Any name with this prefix is numeric, so X12_N0 and X12_N2 are treated alike.
    if (t.starts_with(kNumericPrefix)) {
        kind.Type = ValueType::Numeric;
        kind.Length = Counting::Numeric;
        return kind;
    }
    if (t.starts_with(kDecimalPrefix)) kind.Length = Counting::Decimal;  // X12_R2 too, though it has no value check
    if (t.starts_with("X12_ID"))
        kind.Type = ValueType::Code;
    else if (t == "X12_AN")
        kind.Type = ValueType::Alphanumeric;
    else if (t == kDecimalPrefix)
        kind.Type = ValueType::Decimal;
    else if (t == "X12_DT")
        kind.Type = ValueType::Date;
    else if (t == "X12_TM")
        kind.Type = ValueType::Time;
    return kind;
}

ElementValidator::Findings ElementValidator::CheckValue(std::string_view value, std::string_view qualifier,
                                                        const Element& element, Kind kind, int32_t elementId,
                                                        const FSet& set) const {
    // Only a coded type reads its code list: no lookup for the others.
    return CheckValue(value, qualifier, element, kind,
                      kind.Type == ValueType::Code ? set.GetCodeList(elementId) : CodeList());
}


int32_t ElementValidator::ValidateX12Type(std::string_view value, const Element& element,
                                          const CodeList& codes) const {
    return CheckType(Describe(element).Type, value, codes);
}

// Covers every ValueType, though the inline callers in the header answer None, Numeric, Code and
// Alphanumeric themselves and send only the rest here.
ElementValidator::Checked ElementValidator::CheckOtherType(ValueType type, std::string_view value,
                                                           const CodeList& codes) const {
    // A value's length fits: the input's is an int.
    std::size_t counted = kUncounted;
    const int32_t code = [&] {
        switch (type) {
        case ValueType::Numeric:
            return CheckNumeric(value, counted);
        case ValueType::Code:
            // An empty list means there is nothing to check against, so any code passes.
            return codes.Empty() ? 0 : CheckCode(value, codes, counted);
        case ValueType::Alphanumeric:
            return ValidateAN(value);
        case ValueType::Decimal:
            return CheckDecimal(value, counted);
        case ValueType::Date:
            return CheckDate(value, counted);
        case ValueType::Time:
            return CheckTime(value, counted);
        case ValueType::None:
            break;
        }
        return 0;
    }();
    Checked checked;
    checked.Code = code;
    // An unlearnt length is the largest size_t and fails this test, which leaves Counted at its
    // own "not learnt" mark.
    if (counted < kUncounted32) checked.Counted = static_cast<uint32_t>(counted);
    return checked;
}

// The offset is 0 only for the first character, so "-12" passes and "1-2" answers InvalidNumeric.
// A lone "-" passes too, as no digit is demanded.
int32_t ElementValidator::ValidateX12N(std::string_view value) noexcept {
    const bool valid = EachCharacter(value, [](char32_t c, std::size_t at) {
        return Unicode::IsDecimalDigit(c) || (at == 0 && c == U'-');
    });
    return valid ? 0 : InvalidNumeric;
}

int32_t ElementValidator::ValidateR(std::string_view value) const noexcept {
    std::size_t counted = kUncounted;
    return CheckDecimal(value, counted);
}

int32_t ElementValidator::CheckDecimal(std::string_view value, std::size_t& counted) const noexcept {
    // An empty value has no first character to judge; it passes here and the
    // length check decides whether it may be empty. ASCII values with an
    // ASCII mark are judged byte by byte, with the same tests in the same
    // order; a byte outside ASCII sends the value to the decoding check.
    if (_decimalPoint < 0x80) {
        const auto mark = static_cast<unsigned char>(_decimalPoint);
        const char* const p = value.data();
        const std::size_t n = value.size();
        bool point = false;
        std::size_t i = 0;
        for (; i < n; ++i) {
            // Below, b - '0' wraps to a large unsigned number for bytes under '0', so one
            // comparison rules out both sides of the digit range. The mark is tested first, so it
            // wins even when it is '-'.
            const auto b = static_cast<unsigned char>(p[i]);
            if (b >= 0x80) break;
            if (b == mark) {
                if (point) return InvalidDecimal;
                point = true;
            } else if (static_cast<unsigned>(b - '0') >= 10u && (i != 0 || b != '-')) {
                return InvalidDecimal;
            }
        }
        // Every byte was ASCII and accepted. "-12.50" is counted as 6 - 1 - 1 = 4. Taking off a
        // single '-' is enough, because a second one has already been refused.
        if (i == n) {
            // Counted as CheckCountedLength does: without the one leading
            // '-' and the mark. A '-' mark would blur the two: left to it.
            if (mark != '-') counted = n - (n != 0 && p[0] == '-' ? 1 : 0) - (point ? 1 : 0);
            return 0;
        }
    }
    // The decoding check starts again from the first byte. counted stays unlearnt, so the length
    // check measures the value itself.
    return ValidateDecodedR(value);
}

int32_t ElementValidator::ValidateDecodedR(std::string_view value) const noexcept {
    bool point = false;
    const char32_t mark = _decimalPoint;
    const bool valid = EachCharacter(value, [&point, mark](char32_t c, std::size_t at) {
        // The mark is tested before digits and '-', in the same order as the byte loop of
        // CheckDecimal; changing one alone would let their answers differ.
        if (c == mark) {
            if (point) return false;  // a second decimal mark
            point = true;
            return true;
        }
        return Unicode::IsDecimalDigit(c) || (at == 0 && c == U'-');
    });
    return valid ? 0 : InvalidDecimal;
}

int32_t ElementValidator::ValidateAN(std::string_view value) const {
    // Without a syntax set every text passes.
    return _syntax && !_syntax->IsValid(value) ? InvalidSyntax : 0;
}

int32_t ElementValidator::ValidateCode(std::string_view value, const CodeList& codes) const {
    std::size_t counted = kUncounted;
    return CheckCode(value, codes, counted);
}

int32_t ElementValidator::ValidateDate(std::string_view value) const noexcept {
    std::size_t counted = kUncounted;
    return CheckDate(value, counted);
}

int32_t ElementValidator::CheckDate(std::string_view value, std::size_t& counted) const noexcept {
    // The usual value, six or eight ASCII digits in an X12 format, is read
    // at once; anything else goes the way of the format reader.
    if (!_dateFormat && (value.size() == 8 || value.size() == 6)) {
        const char* const p = value.data();
        int digits[8];
        bool all = true;
        // The size test above keeps i inside digits[8]. The loop does not stop at a bad byte; all
        // merely turns false and the format reader decides.
        for (std::size_t i = 0; i < value.size(); ++i) {
            digits[i] = static_cast<unsigned char>(p[i]) - '0';
            all &= static_cast<unsigned>(digits[i]) < 10u;
        }
        if (all) {
            counted = value.size();
            // The last four digits are month and day in both widths: for "20240229" d starts at
            // index 4, for "240229" at index 2, and both give month 2, day 29.
            const int* const d = digits + (value.size() - 4);  // month and day
            // A two-digit year is 2000 plus its value, as DateTimeFormat reads yy; the two must
            // agree, since other values reach ShortDate instead.
            const int year = value.size() == 8 ? digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3]
                                               : 2000 + digits[0] * 10 + digits[1];
            return DateTimeFormat::IsDate(year, d[0] * 10 + d[1], d[2] * 10 + d[3]) ? 0 : InvalidDate;
        }
    }
    const std::size_t length = Unicode::Utf16Length(value);
    counted = length;
    // This applies to a caller's format as well, so only values of 6 or 8 UTF-16 units ever reach
    // it. Six full-width digits pass here and then fail in ShortDate, which reads ASCII digits
    // only: the answer is InvalidDate, not InvalidDateLength.
    if (length != 6 && length != 8) return InvalidDateLength;
    const DateTimeFormat& format =
        _dateFormat ? *_dateFormat : length == 6 ? DateTimeFormat::ShortDate() : DateTimeFormat::LongDate();
    return format.Matches(value) ? 0 : InvalidDate;
}

int32_t ElementValidator::ValidateTime(std::string_view value) const noexcept {
    std::size_t counted = kUncounted;
    return CheckTime(value, counted);
}

int32_t ElementValidator::CheckTime(std::string_view value, std::size_t& counted) const noexcept {
    const std::size_t length = Unicode::Utf16Length(value);
    counted = length;
    // The lookup doubles as the length check, which is why it runs even when the caller's format
    // replaces the one found: "12345" answers InvalidTimeLength, "2400" answers InvalidTime.
    const DateTimeFormat* standard = DateTimeFormat::TimeOfLength(length);
    if (!standard) return InvalidTimeLength;
    const DateTimeFormat& format = _timeFormat ? *_timeFormat : *standard;
    return format.Matches(value) ? 0 : InvalidTime;
}

// Reached from CheckLength only for Numeric and Decimal counting. Its result must agree with the
// lengths that CheckNumeric and CheckDecimal report, or the same value would be judged differently
// depending on the path taken.
int32_t ElementValidator::CheckCountedLength(std::string_view value, const Kind& kind) const noexcept {
    const Counting counting = kind.Length;
    // ASCII text with an ASCII mark: its length is its bytes, less the
    // leading '-' and, for a decimal value, one byte if the mark is there.
    if (_decimalPoint < 0x80) {
        const char* const p = value.data();
        const std::size_t n = value.size();
        std::size_t i = 0;
        while (i < n && p[i] == '-') ++i;
        const auto mark = static_cast<unsigned char>(_decimalPoint);
        // Gathers the bits of all remaining bytes; a set top bit afterwards means some byte was
        // not ASCII and the count by bytes does not hold.
        unsigned any = 0;
        bool marked = false;
        for (std::size_t j = i; j < n; ++j) {
            const auto b = static_cast<unsigned char>(p[j]);
            any |= b;
            marked |= b == mark;
        }
        // For decimal counting "--1.5" has n = 5, i = 2 and a mark, which gives 5 - 2 - 1 = 2.
        if ((any & 0x80) == 0) {
            return CheckBounds(n - i - (counting == Counting::Decimal && marked ? 1 : 0), kind);
        }
    }
    std::string_view counted = value;
    std::size_t less = 0;
    if (counting == Counting::Numeric) {
        counted = TrimLeadingMinus(value);
    } else if (counting == Counting::Decimal) {
        counted = TrimLeadingMinus(value);
        // An ASCII mark is one byte that no multi-byte character holds:
        // looked for inline, values being short.
        const bool found = _decimalPoint < 0x80
                               ? std::find(counted.begin(), counted.end(), static_cast<char>(_decimalPoint)) !=
                                     counted.end()
                               : Unicode::Find(counted, _decimalPoint) != std::string_view::npos;
        // One is taken off however often the mark occurs, as on the byte path.
        if (found) less = 1;
    }
    // Signed 64-bit, so that the comparisons with the int32_t bounds are not made unsigned.
    const auto length = static_cast<int64_t>(Unicode::Utf16Length(counted)) - static_cast<int64_t>(less);
    if (length < kind.Min) return TooShort;
    if (length > kind.Max) return TooLong;
    return 0;
}

int32_t ElementValidator::ValidateDtp(std::string_view value, std::string_view qualifier) noexcept {
    const bool single = qualifier == "D8";
    if (!single && qualifier != "RD8") return 0;
    // Tested before the loop so that a dangling '-' is a bad date: with D8, "20240101-" would
    // otherwise answer DateMustNotBeRange.
    if (value.empty() || value.front() == '-' || value.back() == '-') return InvalidDate;
    std::size_t dates = 0;
    for (std::string_view rest = value;;) {
        const std::size_t cut = rest.find('-');
        // Stands before the second date is read, so under D8 anything after a good first date and
        // a '-' answers DateMustNotBeRange, readable or not.
        if (dates > 0 && single) return DateMustNotBeRange;
        // White space around each date is dropped, so "20240101 - 20240131" reads as two dates.
        if (!DateTimeFormat::LongDate().Matches(Unicode::TrimWhiteSpace(rest.substr(0, cut)))) return InvalidDate;
        ++dates;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    // RD8 sets no upper limit on the number of dates, nor does it compare their order.
    return dates == 1 && !single ? DateMustBeRange : 0;
}

// A term whose R is absent or no whole number, such as ">1", sets no limit. With R "5" a count of
// 5 passes and 6 answers TooManyRepetitions.
int32_t ElementValidator::ValidateRepetitions(std::string_view /*value*/, int32_t count, const Term& term) noexcept {
    if (!term.R) return 0;
    const auto most = WholeNumber::ParseInt32(*term.R);
    return most && count > *most ? TooManyRepetitions : 0;
}

}  // namespace Rov::Uridodu
