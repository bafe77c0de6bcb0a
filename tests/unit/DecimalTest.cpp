/*
 * Holds a 38-digit decimal to exact answers: parsing, writing, sums, differences, overflow and
 * order. The typed tests run once for each form in the type list, taking their operands from text
 * through the fixture's parser and mostly checking results as text. Two helpers build the largest
 * number and the smallest step at a given scale for the boundary tests. Where the compiler has a
 * native 128-bit integer, a last test feeds the same random texts to both forms and requires equal
 * answers.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "text/Decimal.h"

using Rov::Uridodu::BasicDecimal;
using Rov::Uridodu::Int128;

// Every test runs on each form of the decimal this compiler can build: over
// Int128 everywhere, over __int128 where the compiler has it. So the form
// 32-bit machines use is held to the same answers on every machine.
template <class Form>
class Decimal : public ::testing::Test {
protected:
    // Returns a value, so it cannot use a fatal assertion. A text that does not parse is reported
    // as a failure and replaced by a default decimal, which lets the test go on without reading an
    // empty optional.
    static Form D(const std::string& text) {
        auto d = Form::Parse(text);
        EXPECT_TRUE(d.has_value()) << text;
        return d.value_or(Form());
    }
};

namespace {

#ifdef __SIZEOF_INT128__
using Forms = ::testing::Types<BasicDecimal<Int128>, BasicDecimal<__int128>>;
#else
using Forms = ::testing::Types<BasicDecimal<Int128>>;
#endif

struct FormName {
    template <class Form>
    static std::string GetName(int) {
        // Puts a readable word into the test names in place of the type's index.
        return std::is_same_v<Form, BasicDecimal<Int128>> ? "Int128" : "Native";
    }
};

// 38 digits with the mark placed for the scale: "999...9.99", "0.999...9".
std::string Nines(int scale, bool negative = false) {
    std::string digits(38, '9');
    // Scale 2 gives 36 nines, the mark and 2 nines. Scale 38 is split off because no digit would
    // be left before the mark, and the decimal writes a leading "0." that the text must equal.
    std::string text = scale == 38 ? "0." + digits
                                   : digits.substr(0, 38 - scale) + (scale ? "." : "") + digits.substr(38 - scale);
    return negative ? "-" + text : text;
}

// The least unit at the scale: "1", "0.01", "0.000...1".
std::string Unit(int scale) { return scale == 0 ? "1" : "0." + std::string(scale - 1, '0') + "1"; }

}  // namespace

TYPED_TEST_SUITE(Decimal, Forms, FormName);

TYPED_TEST(Decimal, ParsesAndWritesBackWithItsScale) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},
        {"100.00", "100.00"},
        {"  -12.5 ", "-12.5"},
        {"+7", "7"},
        {"\t3\r\n", "3"},
        {"1,234.50", "1234.50"},
        {"1,,2,", "12"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-0.00", "0.00"},
        {"007.10", "7.10"},
        {"0.0001", "0.0001"},
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
        {"-0.00000000000000000000000000000000000001", "-0.00000000000000000000000000000000000001"},
        // Trailing zeros past the capacity are dropped, the value kept.
        {"1.00000000000000000000000000000000000000000000", "1.0000000000000000000000000000000000000"},
    };
    // Compared as text, since equality of decimals ignores trailing zeros and would let "100" pass
    // for "100.00".
    for (const auto& c : cases) EXPECT_EQ(this->D(c.in).ToString(), c.out) << c.in;
}

TYPED_TEST(Decimal, RefusesTextsThatAreNoNumber) {
    // Commas are skipped only after a digit of the whole part, so ",5" and "1.2,3" fail here
    // although "1,,2," reads as 12. Blanks may surround a number but not stand inside it.
    const char* bad[] = {"",     " ",    "-",   "+-1", "1-",   "1 2",  ".",    ",5",    "1.2.3",  "1e5",
                         "0x10", "abc",  "12a", "(5)", "1.2,3", "- 1", "１", "∞", "NaN", "1.5-",
                         // more than 38 significant digits
                         "123456789012345678901234567890123456789",
                         "0.000000000000000000000000000000000000001"};
    for (const char* text : bad) EXPECT_FALSE(TypeParam::Parse(text).has_value()) << text;
}

TYPED_TEST(Decimal, AddsAndSubtractsExactly) {
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
        const char* difference;
    } cases[] = {
        {"0", "100.00", "100.00", "-100.00"},
        {"0.1", "0.2", "0.3", "-0.1"},
        {"99.99", "0.01", "100.00", "99.98"},
        {"-5", "5", "0", "-10"},
        {"1.5", "-2.25", "-0.75", "3.75"},
        {"12345678901234567890.12345678", "0.00000001", "12345678901234567890.12345679",
         "12345678901234567890.12345677"},
        // Coefficients about 2^32, 2^64 and 2^96, where a sum, a difference
        // or a widening carries into the next word or borrows from it.
        {"18446744073709551615", "1", "18446744073709551616", "18446744073709551614"},
        {"18446744073709551616", "-1", "18446744073709551615", "18446744073709551617"},
        {"18446744073709551616", "18446744073709551617", "36893488147419103233", "-1"},
        {"-18446744073709551616", "1", "-18446744073709551615", "-18446744073709551617"},
        {"18446744073709551.615", "0.001", "18446744073709551.616", "18446744073709551.614"},
        {"18446744073709551615", "0.5", "18446744073709551615.5", "18446744073709551614.5"},
        {"4294967295", "0.0000000001", "4294967295.0000000001", "4294967294.9999999999"},
        {"79228162514264337593543950335", "1", "79228162514264337593543950336", "79228162514264337593543950334"},
        {"-79228162514264337593543950336", "0.01", "-79228162514264337593543950335.99",
         "-79228162514264337593543950336.01"},
        {"0.18446744073709551616", "-0.18446744073709551617", "-0.00000000000000000001",
         "0.36893488147419103233"},
    };
    for (const auto& c : cases) {
        const TypeParam a = this->D(c.a), b = this->D(c.b);
        // The text also pins the scale: 99.99 + 0.01 must give "100.00", not "100".
        EXPECT_EQ((a + b).ToString(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ((a - b).ToString(), c.difference) << c.a << " - " << c.b;
        // Equality by value is needed here, because the scale may have grown: 0 + 100.00 - 100.00
        // is 0.00, which must equal 0.
        EXPECT_EQ(a + b - b, a) << c.a << " + " << c.b << " - " << c.b;
        // Taking b away lowers a exactly when b is positive, which ties the order to the
        // arithmetic without another expected column.
        EXPECT_EQ(a - b < a, b.Sign() > 0) << c.a << " - " << c.b;
    }
    // A default decimal must act as zero. The sum takes the finer scale of 1.10, and adding 2
    // keeps it.
    TypeParam running;
    running += this->D("1.10");
    running += this->D("2");
    EXPECT_EQ(running.ToString(), "3.10");
}

TYPED_TEST(Decimal, RefusesResultsThatDoNotFit) {
    TypeParam nines = this->D("99999999999999999999999999999999999999");
    // The sum is 10^38, which would still fit below 2^127 (about 1.7 * 10^38), so the limit tested
    // is the count of digits, not the width of the integer.
    EXPECT_THROW(nines + this->D("1"), std::overflow_error);
    EXPECT_THROW(-nines - this->D("1"), std::overflow_error);
    // Twice 38 nines passes even 2^127.
    EXPECT_THROW(nines + nines, std::overflow_error);
    EXPECT_THROW(-nines - nines, std::overflow_error);
    EXPECT_THROW(nines - -nines, std::overflow_error);
    // Widening to the other operand's scale would need more than 38 digits.
    EXPECT_THROW(this->D("10000000000000000000000000000000000000") + this->D("0.1"), std::overflow_error);
    EXPECT_EQ((nines - this->D("1")).ToString(), "99999999999999999999999999999999999998");
}

TYPED_TEST(Decimal, ComparesByValueIgnoringTrailingZeros) {
    EXPECT_EQ(this->D("100"), this->D("100.00"));
    EXPECT_NE(this->D("100.00"), this->D("99.99"));
    EXPECT_EQ(this->D("-0.0"), this->D("0"));
    EXPECT_LT(this->D("-1.5"), this->D("-1.2"));
    // The bare coefficients -2 and -15 would order these the wrong way; at a common scale they are
    // -20 and -15.
    EXPECT_LT(this->D("-2"), this->D("-1.5"));
    EXPECT_GT(this->D("0.00000000000000000000000000000000000001"), this->D("0"));
    // One more fraction digit would take the large operand past 38 digits, which makes a sum
    // throw. A comparison must answer all the same.
    EXPECT_LT(this->D("0.1"), this->D("10000000000000000000000000000000000000"));
    EXPECT_GT(this->D("1.01"), this->D("1.009"));
    EXPECT_EQ(this->D("0").Sign(), 0);
    EXPECT_EQ(this->D("-0.01").Sign(), -1);
    EXPECT_EQ(this->D("100.00").Scale(), 2);
}

// 38 digits at every scale from 0 to 38, both signs: read and written back
// whole; one unit more fails, one unit less does not.
TYPED_TEST(Decimal, HoldsThirtyEightDigitsAtEveryScale) {
    for (int scale = 0; scale <= 38; ++scale) {
        for (bool negative : {false, true}) {
            const std::string text = Nines(scale, negative);
            const TypeParam nines = this->D(text);
            EXPECT_EQ(nines.ToString(), text);
            EXPECT_EQ(nines.Scale(), scale);
            // One step in the last place: scale 0 gives 1, scale 2 gives 0.01. Its scale equals
            // that of the nines, so no widening takes part in the next checks.
            const TypeParam unit = this->D(Unit(scale));
            EXPECT_THROW(negative ? nines - unit : nines + unit, std::overflow_error) << text;
            std::string towardZero = text;
            // A step toward zero turns only the last 9 into 8 and borrows nothing.
            towardZero.back() = '8';
            EXPECT_EQ((negative ? nines + unit : nines - unit).ToString(), towardZero) << text;
            // A 39th digit is refused as text as well.
            EXPECT_FALSE(TypeParam::Parse(text + "1").has_value()) << text;
            if (scale > 0) {
                // Widening to one more fraction digit would pass 38 digits;
                // the order is still known.
                const TypeParam finer = this->D(Unit(scale + (scale < 38 ? 1 : 0)));
                if (scale < 38) {
                    // Thrown for both signs, even where the true sum of negative nines and the
                    // finer unit lies nearer zero: the widening fails before any adding could
                    // help.
                    EXPECT_THROW(nines + finer, std::overflow_error) << text;
                }
                // The finer unit is positive, so the sign of the nines alone decides the order.
                EXPECT_EQ(nines > finer, !negative) << text;
                EXPECT_EQ(finer < nines, !negative) << text;
            }
        }
    }
}

#ifdef __SIZEOF_INT128__
// Random numbers of up to 38 digits at any scale, both signs, through both
// forms: the same text, sums, differences, overflows and order.
TEST(DecimalForms, AgreeOnEveryAnswer) {
    using Portable = BasicDecimal<Int128>;
    using Native = BasicDecimal<__int128>;
    // A fixed seed and plain remainders give the same numbers on every run and with every standard
    // library, which the library's distributions would not promise.
    std::mt19937_64 random(20261218);
    auto text = [&] {
        const int digits = 1 + static_cast<int>(random() % 38);
        std::string t = random() % 2 ? "-" : "";
        for (int k = 0; k < digits; ++k) t += static_cast<char>('0' + random() % 10);
        const int scale = static_cast<int>(random() % (digits + 1));
        // When the scale equals the digit count, the mark lands right after the sign, as in
        // "-.123", so texts without a whole part are covered too.
        if (scale > 0) t.insert(t.size() - scale, ".");
        return t;
    };
    // Turns an overflow into a word no number can spell, so one form throwing while the other
    // answers shows up as a difference.
    auto result = [](auto a, auto b, bool subtract) -> std::string {
        try {
            return (subtract ? a - b : a + b).ToString();
        } catch (const std::overflow_error&) {
            return "overflow";
        }
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string x = text(), y = text();
        const auto px = Portable::Parse(x), py = Portable::Parse(y);
        const auto nx = Native::Parse(x), ny = Native::Parse(y);
        // Must come before the optionals are dereferenced. At most 38 digits are drawn, so both
        // forms have to accept every text.
        ASSERT_TRUE(px && py && nx && ny) << x << " " << y;
        ASSERT_EQ(px->ToString(), nx->ToString()) << x;
        ASSERT_EQ(result(*px, *py, false), result(*nx, *ny, false)) << x << " + " << y;
        ASSERT_EQ(result(*px, *py, true), result(*nx, *ny, true)) << x << " - " << y;
        ASSERT_EQ(*px <=> *py, *nx <=> *ny) << x << " <=> " << y;
    }
}
#endif
