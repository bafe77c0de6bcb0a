#pragma once
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "text/Int128.h"

namespace Rov::Uridodu {

// An exact decimal number: a signed coefficient of at most 38 digits and a
// scale (the number of digits after the decimal mark), so value =
// coefficient / 10^scale. The balancing rules add up element values and
// compare totals, which needs exact arithmetic on at least 28 significant
// digits that also keeps the scale of what was added ("100.00" + 0 writes back
// as "100.00"). No packaged library offers exactly that, so this small type
// sits on a signed 128-bit integer; its 38 digits leave room to spare.
//
// The integer is the compiler's __int128 where it has one and Int128
// elsewhere (32-bit targets); `Decimal` names the one this machine uses, and
// the tests run both forms side by side. Neither form ever divides by more
// than a 32-bit number: bounds are tables of powers of ten.
//
// Text is read and written culture-invariant: '.' is the decimal mark and ','
// the group separator accepted on input. X12 data always uses '.', and a
// balancing rule must decide the same whatever locale the host process runs
// under.
template <class Int>
class BasicDecimal {
public:
    static constexpr int MaxDigits = 38;  // coefficient digits
    static constexpr int MaxScale = 38;

    BasicDecimal() noexcept = default;  // 0 with scale 0

    // Reads a number: optional white space around it, an optional leading
    // '+' or '-', digits that may carry ',' group separators after the first
    // digit of the whole part, and at most one '.' with digits on either
    // side. No exponent. Gives nothing for any other text and for a value
    // that does not fit (more than 38 significant digits once trailing zeros
    // of the fraction are dropped, or more than 38 fraction digits).
    static std::optional<BasicDecimal> Parse(std::string_view text) noexcept;

    // Exact sum and difference, at the larger of the two scales. A result
    // that needs more than 38 digits fails with std::overflow_error; nothing
    // is rounded.
    BasicDecimal operator+(const BasicDecimal& other) const;
    BasicDecimal operator-(const BasicDecimal& other) const;
    BasicDecimal& operator+=(const BasicDecimal& other) { return *this = *this + other; }
    BasicDecimal operator-() const noexcept { return BasicDecimal(-_coefficient, _scale); }

    // Compare by value: 100 == 100.00.
    friend bool operator==(const BasicDecimal& a, const BasicDecimal& b) noexcept { return Compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const BasicDecimal& a, const BasicDecimal& b) noexcept {
        return Compare(a, b) <=> 0;
    }

    int Sign() const noexcept { return _coefficient < 0 ? -1 : (_coefficient > 0 ? 1 : 0); }
    int Scale() const noexcept { return _scale; }
    bool IsZero() const noexcept { return _coefficient == 0; }

    // Plain digits with the scale kept: "100.00", "-0.5", "0". Zero never
    // carries a sign.
    std::string ToString() const;

private:
    BasicDecimal(Int coefficient, int scale) noexcept : _coefficient(coefficient), _scale(scale) {}
    static int Compare(const BasicDecimal& a, const BasicDecimal& b) noexcept;
    static BasicDecimal Sum(Int a, int scaleA, Int b, int scaleB);

    Int _coefficient = 0;
    int _scale = 0;
};

// Both forms are built in Decimal.cpp; no other file instantiates them.
extern template class BasicDecimal<Int128>;
#ifdef __SIZEOF_INT128__
extern template class BasicDecimal<__int128>;
using Decimal = BasicDecimal<__int128>;
#else
using Decimal = BasicDecimal<Int128>;
#endif

}  // namespace Rov::Uridodu
