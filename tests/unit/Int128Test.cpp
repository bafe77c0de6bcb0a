/*
 * Checks a signed 128-bit integer held as two 64-bit halves, covering addition, subtraction,
 * negation, multiplication, ordering and division by a 32-bit number. Fixed tables come first and
 * need nothing but the type itself. Where the compiler offers __int128, a randomised run then
 * repeats the same operations on both and compares the results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "text/Int128.h"

using Rov::Uridodu::Int128;

namespace {

constexpr std::uint64_t kOnes = ~std::uint64_t{0};
constexpr std::uint64_t kTen19 = 10000000000000000000u;  // past the int64_t range

// The pair is read as two's complement: the sign sits in the top bit of the high half, so
// Halves(kOnes, kOnes) is -1 and Halves(kOnes, 0) is -2^64.
Int128 Halves(std::uint64_t high, std::uint64_t low) { return Int128::FromHalves(high, low); }

}  // namespace

// The answers are written out as halves, so these hold on machines without
// __int128, where nothing else could check them.
TEST(Int128, CarriesBorrowsAndProductsAcrossTheHalves) {
    // Each expected pair can be worked by hand: (2^64 - 1)^2 is 2^128 - 2^65 + 1, which gives a
    // high half of 2^64 - 2, written kOnes - 1, and a low half of 1.
    struct Case {
        const char* what;
        Int128 got;
        Int128 want;
    } cases[] = {
        {"carry into the high half", Halves(0, kOnes) + 1, Halves(1, 0)},
        {"carry out of both halves wraps", Halves(kOnes, kOnes) + 1, Halves(0, 0)},
        {"borrow from the high half", Halves(1, 0) - 1, Halves(0, kOnes)},
        {"borrow below zero", Int128(0) - 1, Halves(kOnes, kOnes)},
        {"a negative 64-bit value widens with its sign", Int128(-5), Halves(kOnes, kOnes - 4)},
        {"negation across the halves", -Halves(1, 0), Halves(kOnes, 0)},
        {"negative plus positive", Int128(-1) + Halves(1, 0), Halves(0, kOnes)},
        {"low halves' product carries high", Halves(0, kOnes) * Halves(0, kOnes), Halves(kOnes - 1, 1)},
        {"10^19 squared", Halves(0, kTen19) * Halves(0, kTen19),
         Halves(0x4b3b4ca85a86c47au, 0x098a224000000000u)},
        {"a negative factor", Int128(-3) * Halves(0, kTen19), Halves(kOnes - 1, 0x5faa96f262480000u)},
        {"two negative factors", Int128(-4) * Halves(kOnes, 0), Halves(4, 0)},
        {"high halves multiply", Halves(3, 7) * Int128(2), Halves(6, 14)},
    };
    for (const auto& c : cases) {
        // Comparing the halves one by one shows which of them is wrong and keeps this test
        // independent of the type's own equality.
        EXPECT_EQ(c.got.High(), c.want.High()) << c.what;
        EXPECT_EQ(c.got.Low(), c.want.Low()) << c.what;
    }
}

TEST(Int128, OrdersAsSignedNumbers) {
    const Int128 ascending[] = {Halves(std::uint64_t{1} << 63, 0),  // the least value
                                Halves(kOnes, 0),
                                Int128(-1),
                                Int128(0),
                                Int128(1),
                                Halves(0, kOnes),
                                Halves(1, 0),
                                Halves(1, 1),
                                Halves(kOnes >> 1, kOnes)};  // the greatest
    // Every pair is compared in both directions and with itself, so the order of the indexes is
    // the expected answer. Halves(0, kOnes) ranking above 1 shows that the low half must compare
    // as unsigned.
    for (std::size_t i = 0; i < std::size(ascending); ++i)
        for (std::size_t j = 0; j < std::size(ascending); ++j)
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j) << i << " against " << j;
}

TEST(Int128, DividesBySmallNumbersWithTheRemainder) {
    struct Case {
        Int128 value;
        std::uint32_t divisor;
        Int128 quotient;
        std::uint32_t remainder;
    } cases[] = {
        {Int128(0), 10, Int128(0), 0},
        {Int128(99), 10, Int128(9), 9},
        {Halves(1, 0), 2, Halves(0, std::uint64_t{1} << 63), 0},
        {Halves(0x4b3b4ca85a86c47au, 0x098a224000000000u), 7, Halves(0xabf54180ceeae5au, 0x93a604e492492492u), 2},
        {Halves(kOnes >> 1, kOnes), 10, Halves(0x0cccccccccccccccu, 0xccccccccccccccccu), 7},
        {Halves(kOnes >> 1, kOnes), 0xFFFFFFFFu, Halves(0x80000000u, 0x8000000080000000u), 0x7FFFFFFFu},
    };
    for (const auto& c : cases) {
        // DivideBy turns its object into the quotient and returns the remainder, so it works on a
        // copy: 99 by 10 returns 9 and leaves 9.
        Int128 value = c.value;
        EXPECT_EQ(value.DivideBy(c.divisor), c.remainder);
        EXPECT_EQ(value, c.quotient);
    }
}

#ifdef __SIZEOF_INT128__
// Where the compiler has __int128, the two must agree bit for bit on values
// spread over both halves, their edges and the signs.
TEST(Int128, AgreesWithTheCompilersInteger) {
    auto native = [](Int128 x) {
        return static_cast<__int128>(static_cast<unsigned __int128>(x.High()) << 64 | x.Low());
    };
    auto same = [&](Int128 x, __int128 want) { return native(x) == want; };
    // The constant seed gives the generator the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937_64 random(20261218);
    const std::uint64_t edges[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, std::uint64_t{1} << 63,
                                   kOnes - 1, kOnes};
    // About one half in four is an edge value; the others are shifted by 0 to 63 bits so that
    // short and long numbers both occur.
    auto half = [&] { return random() % 4 == 0 ? edges[random() % std::size(edges)] : random() >> (random() % 64); };
    for (int i = 0; i < 20000; ++i) {
        const Int128 a = Halves(half(), half()), b = Halves(half(), half());
        const __int128 na = native(a), nb = native(b);
        // Expected results are computed unsigned, where overflow wraps modulo 2^128; signed
        // overflow would be undefined.
        const auto ua = static_cast<unsigned __int128>(na), ub = static_cast<unsigned __int128>(nb);
        ASSERT_TRUE(same(a + b, static_cast<__int128>(ua + ub)));
        ASSERT_TRUE(same(a - b, static_cast<__int128>(ua - ub)));
        ASSERT_TRUE(same(-a, static_cast<__int128>(-ua)));
        ASSERT_TRUE(same(a * b, static_cast<__int128>(ua * ub)));
        ASSERT_EQ(a <=> b, na <=> nb);
        ASSERT_EQ(a == b, na == nb);
        if (na >= 0) {
            // The shift of 32 to 63 leaves at most 32 bits, and setting the lowest bit rules out a
            // zero divisor.
            const auto divisor = static_cast<std::uint32_t>(random() >> (32 + random() % 32)) | 1u;
            Int128 q = a;
            ASSERT_EQ(q.DivideBy(divisor), static_cast<std::uint32_t>(na % divisor));
            ASSERT_TRUE(same(q, na / divisor));
        }
    }
}
#endif
