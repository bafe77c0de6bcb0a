#pragma once
#include <compare>
#include <cstdint>

namespace Rov::Uridodu {

// A signed 128-bit integer of two 64-bit halves in two's complement, for
// compilers without __int128 (GCC has it on 64-bit targets only). It carries
// just what the exact decimal needs: construction from a 64-bit integer, sum,
// difference, negation and product modulo 2^128, ordering, and the division
// of a value that is not negative by a 32-bit divisor. Every operation is
// written with 64-bit and 32-by-32-bit steps, so it gives the same bits on
// every machine, and it is compiled and tested on 64-bit machines too.
//
// absl::int128 (libabsl-dev) would do, but it links a shared library of its
// own, which the library would need on 32-bit machines only;
// Boost.Multiprecision's fixed int128_t keeps a sign and a magnitude rather
// than two's complement and brings a large dependency for four operators.
class Int128 {
public:
    constexpr Int128() noexcept = default;
    // Implicit, as the built-in integers widen: 10 * x reads as it does for
    // __int128.
    constexpr Int128(std::int64_t value) noexcept
        : _low(static_cast<std::uint64_t>(value)), _high(value < 0 ? ~std::uint64_t{0} : 0) {}

    static constexpr Int128 FromHalves(std::uint64_t high, std::uint64_t low) noexcept {
        Int128 x;
        x._high = high;
        x._low = low;
        return x;
    }
    constexpr std::uint64_t High() const noexcept { return _high; }
    constexpr std::uint64_t Low() const noexcept { return _low; }

    friend constexpr Int128 operator+(Int128 a, Int128 b) noexcept {
        const std::uint64_t low = a._low + b._low;
        return FromHalves(a._high + b._high + (low < a._low ? 1 : 0), low);
    }
    friend constexpr Int128 operator-(Int128 a, Int128 b) noexcept {
        return FromHalves(a._high - b._high - (a._low < b._low ? 1 : 0), a._low - b._low);
    }
    friend constexpr Int128 operator-(Int128 a) noexcept { return Int128() - a; }
    // The product modulo 2^128, which is the signed product whenever that
    // fits: the halves of the operands past the low 128 bits drop out.
    friend constexpr Int128 operator*(Int128 a, Int128 b) noexcept {
        return FromHalves(MultiplyHigh(a._low, b._low) + a._low * b._high + a._high * b._low, a._low * b._low);
    }
    friend constexpr bool operator==(Int128 a, Int128 b) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(Int128 a, Int128 b) noexcept {
        if (a._high != b._high) return static_cast<std::int64_t>(a._high) <=> static_cast<std::int64_t>(b._high);
        return a._low <=> b._low;
    }

    // For a value that is not negative: divides it by `divisor` (not 0) and
    // answers the remainder. Long division over 32-bit digits, each step a
    // 64-by-32-bit division.
    constexpr std::uint32_t DivideBy(std::uint32_t divisor) noexcept {
        std::uint64_t digits[4] = {_high >> 32, _high & kLow32, _low >> 32, _low & kLow32};
        std::uint64_t remainder = 0;
        for (std::uint64_t& digit : digits) {
            const std::uint64_t part = remainder << 32 | digit;
            digit = part / divisor;
            remainder = part % divisor;
        }
        _high = digits[0] << 32 | digits[1];
        _low = digits[2] << 32 | digits[3];
        return static_cast<std::uint32_t>(remainder);
    }

private:
    static constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;

    // The high 64 bits of the 128-bit product of a and b, from four 32-bit
    // products.
    static constexpr std::uint64_t MultiplyHigh(std::uint64_t a, std::uint64_t b) noexcept {
        const std::uint64_t a0 = a & kLow32, a1 = a >> 32, b0 = b & kLow32, b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        // Below 3 * 2^32: the carry out of the middle 32 bits.
        const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
        return p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    }

    std::uint64_t _low = 0;
    std::uint64_t _high = 0;
};

}  // namespace Rov::Uridodu
