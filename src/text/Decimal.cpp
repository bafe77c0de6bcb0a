#include "text/Decimal.h"

#include <array>
#include <stdexcept>

namespace Rov::Uridodu {
namespace {

using Int = __int128;

constexpr std::array<Int, Decimal::MaxDigits + 1> MakePowers() {
    std::array<Int, Decimal::MaxDigits + 1> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
    return p;
}
constexpr auto Pow10 = MakePowers();
// The largest coefficient magnitude: 38 nines.
constexpr Int Limit() { return Pow10[Decimal::MaxDigits] - 1; }

bool IsWhite(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

[[noreturn]] void Overflow() { throw std::overflow_error("Value was either too large or too small for a decimal."); }

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) noexcept {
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
    return Decimal(negative ? -c : c, static_cast<int>(fracDigits));
}

Decimal Decimal::Sum(Int a, int scaleA, Int b, int scaleB) {
    // Bring both to the larger scale; |x| <= Limit() throughout, so the
    // products and the sum below stay far inside the 127-bit range.
    const Int limit = Limit();
    int scale = scaleA > scaleB ? scaleA : scaleB;
    auto widen = [&](Int x, int from) {
        Int f = Pow10[scale - from];
        if (x > limit / f || x < -(limit / f)) Overflow();
        return x * f;
    };
    Int s = widen(a, scaleA) + widen(b, scaleB);
    if (s > limit || s < -limit) Overflow();
    return Decimal(s, scale);
}

Decimal Decimal::operator+(const Decimal& other) const { return Sum(_coefficient, _scale, other._coefficient, other._scale); }

Decimal Decimal::operator-(const Decimal& other) const {
    return Sum(_coefficient, _scale, -other._coefficient, other._scale);
}

Decimal Decimal::operator-() const noexcept { return Decimal(-_coefficient, _scale); }

int Decimal::Compare(const Decimal& a, const Decimal& b) noexcept {
    if (a.Sign() != b.Sign()) return a.Sign() < b.Sign() ? -1 : 1;
    // Same sign: compare whole parts, then the fractions at a common scale.
    // A fraction is below 10^scale <= 10^38, so widening it cannot overflow.
    Int wa = a._coefficient / Pow10[a._scale], wb = b._coefficient / Pow10[b._scale];
    if (wa != wb) return wa < wb ? -1 : 1;
    Int fa = a._coefficient % Pow10[a._scale], fb = b._coefficient % Pow10[b._scale];
    int scale = a._scale > b._scale ? a._scale : b._scale;
    fa *= Pow10[scale - a._scale];
    fb *= Pow10[scale - b._scale];
    return fa == fb ? 0 : (fa < fb ? -1 : 1);
}

std::string Decimal::ToString() const {
    Int m = _coefficient < 0 ? -_coefficient : _coefficient;
    char digits[MaxDigits + 2];  // a scale of 38 writes 39 digits
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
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

}  // namespace Rov::Uridodu
