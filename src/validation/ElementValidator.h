#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/CodeList.h"
#include "formats/FormatRecords.h"
#include "text/Unicode.h"
#include "validation/DateTimeFormat.h"
#include "x12/ValidateOptions.h"

namespace Rov::Uridodu {

class FSet;

// The checks of one data element value (one element, repetition or
// component, without separators), each answering its error code or 0.
// Recording a code with its positions is the caller's business.
//
// One instance per validator: it takes what the checks need from the
// ValidateOptions once (the syntax set, the decimal mark, and the caller's
// date and time formats, read here and not per value). The options must
// outlive it. The checks keep no state, allocate nothing and examine the
// value in place; lengths count UTF-16 code units, and a decimal digit is
// any character of Unicode category Nd.
class ElementValidator {
public:
    // Catalogue codes the checks answer.
    static constexpr int32_t MandatoryMissing = 11;
    static constexpr int32_t TooShort = 14;
    static constexpr int32_t TooLong = 15;
    static constexpr int32_t InvalidSyntax = 16;
    static constexpr int32_t InvalidCode = 17;
    static constexpr int32_t InvalidDateLength = 18;
    static constexpr int32_t InvalidTimeLength = 19;
    static constexpr int32_t TooManyRepetitions = 21;
    static constexpr int32_t InvalidDate = 26;
    static constexpr int32_t InvalidTime = 27;
    static constexpr int32_t InvalidNumeric = 29;
    static constexpr int32_t InvalidDecimal = 30;
    static constexpr int32_t DateMustBeRange = 31;
    static constexpr int32_t DateMustNotBeRange = 32;

    explicit ElementValidator(const ValidateOptions& options);

    // What the checks of one element definition need from it, read once
    // (ElementTable keeps it per term): which value check its type name
    // selects, how its length is counted and its bounds, and whether it is
    // the date period. A value is then checked without reaching through
    // the definition.
    enum class ValueType : uint8_t { None, Numeric, Code, Alphanumeric, Decimal, Date, Time };
    enum class Counting : uint8_t { Whole, Numeric, Decimal };
    struct Kind {
        ValueType Type = ValueType::None;
        Counting Length = Counting::Whole;
        bool Period = false;
        bool Bounded = false;  // Min or Max set: the length is checked
        int32_t Min = 0;
        int32_t Max = 0;
    };
    static Kind Describe(const Element& element) noexcept;

    // What one value's checks found, in the order they are recorded: the
    // type check, the length check, and the date-period check of element
    // 1251 (0 for each that passed or did not apply).
    struct Findings {
        int32_t Type = 0;
        int32_t Length = 0;
        int32_t Period = 0;
    };
    // All value checks of one value of the element with the given id: the
    // type check (with the element's code list from the format set, looked
    // up only for a coded type), the length check and, for element 1251,
    // the date period read against the qualifier, the text of the element or
    // component just before it.
    Findings CheckValue(std::string_view value, std::string_view qualifier, const Element& element,
                        int32_t elementId, const FSet& set) const {
        return CheckValue(value, qualifier, element, Describe(element), elementId, set);
    }
    // The same with the element already described.
    Findings CheckValue(std::string_view value, std::string_view qualifier, const Element& element, Kind kind,
                        int32_t elementId, const FSet& set) const;
    // The same with the element's code list at hand (it is read only for a
    // coded type).
    Findings CheckValue(std::string_view value, std::string_view qualifier, const Element& /*element*/, Kind kind,
                        const CodeList& codes) const {
        return CheckValue(value, qualifier, kind, codes);
    }
    // The same from the description alone. Inline: a Findings handed back
    // from a call is stored in parts and read back whole, which stalls the
    // caller once per value.
    //
    // A type check that has read the whole value may learn its counted
    // length on the way (a number or a date of ASCII digits, a code found in
    // a list of ASCII text, a time it measured): the length check then takes
    // that instead of counting UTF-16 units again. The checks have no side
    // effects, so the findings are those of each check made alone.
    // The description is read in place: a copy was kept field by field on
    // the stack for every value.
    [[gnu::always_inline]] Findings CheckValue(std::string_view value, std::string_view qualifier, const Kind& kind,
                                               const CodeList& codes) const {
        Findings findings;
        std::size_t counted = kUncounted;
        switch (kind.Type) {
        case ValueType::None:
            break;
        case ValueType::Numeric:
            findings.Type = CheckNumeric(value, counted);
            break;
        case ValueType::Code:
            if (!codes.Empty()) findings.Type = CheckCode(value, codes, counted);
            break;
        case ValueType::Alphanumeric:
            // Without a syntax set nothing can refuse a text value.
            if (_syntax) findings.Type = ValidateAN(value);
            break;
        default: {
            const Checked checked = CheckOtherType(kind.Type, value, codes);
            findings.Type = checked.Code;
            if (checked.Counted != kUncounted32) counted = checked.Counted;
        }
        }
        if (kind.Bounded)
            findings.Length = counted != kUncounted ? CheckBounds(counted, kind) : CheckLength(value, kind);
        if (kind.Period) findings.Period = ValidateDtp(value, qualifier);
        return findings;
    }

    // The value check the element's type name selects: X12_N* numeric, X12_ID*
    // code list (none when the list is empty), X12_AN, X12_R, X12_DT, X12_TM.
    int32_t ValidateX12Type(std::string_view value, const Element& element, const CodeList& codes) const;

    // 29 unless the value is an optional '-' and decimal digits; empty passes.
    static int32_t ValidateX12N(std::string_view value) noexcept;
    // 30 unless the value is digits with at most one decimal mark, and an
    // optional leading '-'. Empty passes (the length check still applies).
    int32_t ValidateR(std::string_view value) const noexcept;
    // 16 when a syntax set is given and refuses the value.
    int32_t ValidateAN(std::string_view value) const;
    // 17 unless the value is in the list, letter case ignored; a list of
    // commas only stands aside for the syntax set.
    int32_t ValidateCode(std::string_view value, const CodeList& codes) const;
    // 18 unless 6 or 8 characters; 26 unless a real date in yyMMdd or
    // yyyyMMdd, or in the caller's date format when one is given.
    int32_t ValidateDate(std::string_view value) const noexcept;
    // 19 unless 4, 6, 7 or 8 characters; 27 unless a time of day in hhmm,
    // hhmmss, hhmmssf or hhmmssff, or in the caller's time format.
    int32_t ValidateTime(std::string_view value) const noexcept;
    // 14 or 15 when the counted length is outside Min..Max (both 0: no
    // check). Numeric values are counted without leading '-', decimal values
    // also without their decimal mark.
    int32_t ValidateLength(std::string_view value, const Element& element) const noexcept {
        const Kind kind = Describe(element);
        return kind.Bounded ? CheckLength(value, kind) : 0;
    }
    // After the qualifier D8 one date yyyyMMdd, after RD8 two or more joined
    // by '-': 26 for a date that does not read, 31 for RD8 with one date, 32
    // for D8 with more. Any other qualifier: 0.
    static int32_t ValidateDtp(std::string_view value, std::string_view qualifier) noexcept;
    // 11 for an empty value of a mandatory term.
    static int32_t ValidateUsage(std::string_view value, const Term& term) noexcept {
        return term.IsMandatory() && value.empty() ? MandatoryMissing : 0;
    }
    // 21 when the term's R is a whole number below the count.
    static int32_t ValidateRepetitions(std::string_view value, int32_t count, const Term& term) noexcept;

    // Whether the element is the date-time period (reference 1251).
    static bool IsDatePeriod(const Element& element) noexcept { return element.Tag && *element.Tag == "1251"; }

private:
    // No length learnt by the type check.
    static constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);

    // The usual types, numbers, codes and free text, are answered inline;
    // the others by a call.
    int32_t CheckType(ValueType type, std::string_view value, const CodeList& codes) const {
        std::size_t counted = kUncounted;
        switch (type) {
        case ValueType::None:
            return 0;
        case ValueType::Numeric:
            return CheckNumeric(value, counted);
        case ValueType::Code:
            return codes.Empty() ? 0 : CheckCode(value, codes, counted);
        case ValueType::Alphanumeric:
            return _syntax ? ValidateAN(value) : 0;
        default:
            return CheckOtherType(type, value, codes).Code;
        }
    }
    // The types answered by a call, with the length learnt, if any: handed
    // back in one register, where a length written through a pointer would
    // keep every value's length in memory.
    struct Checked {
        int32_t Code = 0;
        uint32_t Counted = kUncounted32;
    };
    static constexpr uint32_t kUncounted32 = static_cast<uint32_t>(-1);
    Checked CheckOtherType(ValueType type, std::string_view value, const CodeList& codes) const;
    // ValidateX12N for ASCII values without decoding: the checks stop at
    // the first character that fails, so an ASCII non-digit answers at
    // once, and only a byte outside ASCII needs the full check. A value of
    // ASCII digits after at most one '-' is counted without it.
    static int32_t CheckNumeric(std::string_view value, std::size_t& counted) noexcept {
        const char* const p = value.data();
        const std::size_t n = value.size();
        const std::size_t first = n != 0 && p[0] == '-' ? 1 : 0;
        for (std::size_t i = first; i < n; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if (static_cast<unsigned>(b - '0') >= 10u) [[unlikely]]
                return b >= 0x80 ? ValidateX12N(value) : InvalidNumeric;
        }
        counted = n - first;
        return 0;
    }
    // ValidateCode inline, every coded value coming here. A value found in
    // a list of ASCII text is ASCII itself (letters fold only within ASCII),
    // so its length is its bytes.
    int32_t CheckCode(std::string_view value, const CodeList& codes, std::size_t& counted) const {
        if (codes.OnlyCommas()) [[unlikely]]
            return ValidateAN(value);
        if (!codes.Contains(value)) return InvalidCode;
        if (codes.AsciiText()) counted = value.size();
        return 0;
    }
    static int32_t CheckBounds(std::size_t counted, const Kind& kind) noexcept {
        const auto length = static_cast<int64_t>(counted);
        if (length < kind.Min) return TooShort;
        if (length > kind.Max) return TooLong;
        return 0;
    }
    // The length check of a bounded element, the usual value, counted
    // whole, inline.
    int32_t CheckLength(std::string_view value, const Kind& kind) const noexcept {
        if (kind.Length != Counting::Whole) return CheckCountedLength(value, kind);
        return CheckBounds(Unicode::Utf16Length(value), kind);
    }
    int32_t CheckCountedLength(std::string_view value, const Kind& kind) const noexcept;
    int32_t CheckDate(std::string_view value, std::size_t& counted) const noexcept;
    int32_t CheckTime(std::string_view value, std::size_t& counted) const noexcept;
    int32_t CheckDecimal(std::string_view value, std::size_t& counted) const noexcept;
    // ValidateR by decoded characters, for any text and mark.
    int32_t ValidateDecodedR(std::string_view value) const noexcept;

    const SyntaxSet* _syntax;
    char32_t _decimalPoint;
    std::optional<DateTimeFormat> _dateFormat;
    std::optional<DateTimeFormat> _timeFormat;
};

}  // namespace Rov::Uridodu
