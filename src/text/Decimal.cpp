#include "text/Decimal.h"

#include <array>
#include <cstddef>
#include <stdexcept>

namespace Rov::Uridodu {
namespace {

constexpr int kMaxDigits = Decimal::MaxDigits;

template <class Int>
constexpr std::array<Int, kMaxDigits + 1> MakePowers() {
    std::array<Int, kMaxDigits + 1> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
    return p;
}
template <class Int>
constexpr std::array<Int, kMaxDigits + 1> Pow10 = MakePowers<Int>();

// The largest magnitude that still fits once widened by k digits:
// floor((10^38 - 1) / 10^k) = 10^(38 - k) - 1. With k = 0, the largest
// coefficient magnitude (38 nines).
template <class Int>
constexpr std::array<Int, kMaxDigits + 1> MakeWidenLimits() {
    std::array<Int, kMaxDigits + 1> limit{};
    for (int k = 0; k <= kMaxDigits; ++k) limit[k] = Pow10<Int>[kMaxDigits - k] - 1;
    return limit;
}
template <class Int>
constexpr std::array<Int, kMaxDigits + 1> WidenLimit = MakeWidenLimits<Int>();

// Multiplies x by 10^k (k from 0 to 38) when the product fits in 38 digits;
// otherwise answers false and leaves x as it was. |x| is at most 38 nines,
// so nothing here leaves the 127-bit range.
template <class Int>
bool Widen(Int& x, int k) noexcept {
    const Int limit = WidenLimit<Int>[k];
    if (x > limit || x < -limit) return false;
    x = x * Pow10<Int>[k];
    return true;
}

// Divides a value that is not negative by 10 and answers the digit taken
// off.
int TakeLastDigit(Int128& m) noexcept { return static_cast<int>(m.DivideBy(10)); }
#ifdef __SIZEOF_INT128__
int TakeLastDigit(__int128& m) noexcept {
    const int digit = static_cast<int>(m % 10);
    m /= 10;
    return digit;
}
#endif

bool IsWhite(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

[[noreturn]] void Overflow() { throw std::overflow_error("Value was either too large or too small for a decimal."); }

}  // namespace

template <class Int>
std::optional<BasicDecimal<Int>> BasicDecimal<Int>::Parse(std::string_view text) noexcept {
    std::size_t i = 0, n = text.size();
    while (i < n && IsWhite(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // First pass: check the form and find the digit runs.
    const std::size_t wholeStart = i;
    std::size_t wholeDigits = 0;
    while (i < n) {
        if (IsDigit(text[i])) {
            ++wholeDigits;
        } else if (text[i] == ',' && wholeDigits > 0) {
            // group separator: accepted anywhere after the first digit
        } else {
            break;
        }
        ++i;
    }
    const std::size_t wholeEnd = i;
    std::size_t fracStart = i, fracEnd = i;
    if (i < n && text[i] == '.') {
        ++i;
        fracStart = i;
        while (i < n && IsDigit(text[i])) ++i;
        fracEnd = i;
    }
    if (wholeDigits == 0 && fracEnd == fracStart) return std::nullopt;
    while (i < n && IsWhite(text[i])) ++i;
    if (i != n) return std::nullopt;

    // Trailing zeros of the fraction may go when the value would not fit
    // otherwise; they change the scale, never the value.
    std::size_t leading = 0;  // leading zeros of the whole part, not significant
    for (std::size_t k = wholeStart; k < wholeEnd; ++k) {
        if (text[k] == ',') continue;
        if (text[k] != '0') break;
        ++leading;
    }
    std::size_t significantWhole = wholeDigits - leading;
    std::size_t fracDigits = fracEnd - fracStart;
    auto significant = [&] {
        if (significantWhole > 0) return significantWhole + fracDigits;
        std::size_t k = fracStart;
        while (k < fracStart + fracDigits && text[k] == '0') ++k;
        return fracStart + fracDigits - k;
    };
    while (fracDigits > 0 && text[fracStart + fracDigits - 1] == '0' &&
           (fracDigits > static_cast<std::size_t>(MaxScale) || significant() > static_cast<std::size_t>(MaxDigits)))
        --fracDigits;
    if (fracDigits > static_cast<std::size_t>(MaxScale) || significant() > static_cast<std::size_t>(MaxDigits))
        return std::nullopt;

    Int c = 0;
    for (std::size_t k = wholeStart; k < wholeEnd; ++k)
        if (text[k] != ',') c = c * 10 + (text[k] - '0');
    for (std::size_t k = fracStart; k < fracStart + fracDigits; ++k) c = c * 10 + (text[k] - '0');
    return BasicDecimal(negative ? -c : c, static_cast<int>(fracDigits));
}

template <class Int>
BasicDecimal<Int> BasicDecimal<Int>::Sum(Int a, int scaleA, Int b, int scaleB) {
    // Both at the larger scale, each then within 38 digits. Two such values
    // of one sign can add up past 2^127, so the bound is tested before the
    // sum: a sum of at most 38 digits fits whatever the integer.
    const int scale = scaleA > scaleB ? scaleA : scaleB;
    if (!Widen(a, scale - scaleA) || !Widen(b, scale - scaleB)) Overflow();
    const Int limit = WidenLimit<Int>[0];
    if (a > 0 ? b > limit - a : b < -limit - a) Overflow();
    return BasicDecimal(a + b, scale);
}

template <class Int>
BasicDecimal<Int> BasicDecimal<Int>::operator+(const BasicDecimal& other) const {
    return Sum(_coefficient, _scale, other._coefficient, other._scale);
}

template <class Int>
BasicDecimal<Int> BasicDecimal<Int>::operator-(const BasicDecimal& other) const {
    return Sum(_coefficient, _scale, -other._coefficient, other._scale);
}

template <class Int>
int BasicDecimal<Int>::Compare(const BasicDecimal& a, const BasicDecimal& b) noexcept {
    const int sign = a.Sign();
    if (sign != b.Sign()) return sign < b.Sign() ? -1 : 1;
    // Same sign: bring the one of smaller scale to the other's. One that
    // cannot be widened so far without passing 38 digits is larger in
    // magnitude than anything the other can hold.
    Int x = a._coefficient, y = b._coefficient;
    if (a._scale < b._scale && !Widen(x, b._scale - a._scale)) return sign;
    if (b._scale < a._scale && !Widen(y, a._scale - b._scale)) return -sign;
    return x == y ? 0 : (x < y ? -1 : 1);
}

template <class Int>
std::string BasicDecimal<Int>::ToString() const {
    Int m = _coefficient < 0 ? -_coefficient : _coefficient;
    char digits[MaxDigits + 2];  // a scale of 38 writes 39 digits
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + TakeLastDigit(m));
    } while (m != 0);
    while (len <= _scale) digits[len++] = '0';  // at least one digit before the mark
    std::string out;
    out.reserve(static_cast<std::size_t>(len) + 2);
    if (_coefficient < 0) out.push_back('-');
    for (int k = len - 1; k >= 0; --k) {
        out.push_back(digits[k]);
        if (k == _scale && k != 0) out.push_back('.');
    }
    return out;
}

template class BasicDecimal<Int128>;
#ifdef __SIZEOF_INT128__
template class BasicDecimal<__int128>;
#endif

}  // namespace Rov::Uridodu
