#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "text/Decimal.h"

using Rov::Uridodu::Decimal;

namespace {

Decimal D(const char* text) {
    auto d = Decimal::Parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}

}  // namespace

TEST(Decimal, ParsesAndWritesBackWithItsScale) {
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
    for (const auto& c : cases) EXPECT_EQ(D(c.in).ToString(), c.out) << c.in;
}

TEST(Decimal, RefusesTextsThatAreNoNumber) {
    const char* bad[] = {"",     " ",    "-",   "+-1", "1-",   "1 2",  ".",    ",5",    "1.2.3",  "1e5",
                         "0x10", "abc",  "12a", "(5)", "1.2,3", "- 1", "１", "∞", "NaN", "1.5-",
                         // more than 38 significant digits
                         "123456789012345678901234567890123456789",
                         "0.000000000000000000000000000000000000001"};
    for (const char* text : bad) EXPECT_FALSE(Decimal::Parse(text).has_value()) << text;
}

TEST(Decimal, AddsAndSubtractsExactly) {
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ((D(c.a) + D(c.b)).ToString(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ((D(c.a) - D(c.b)).ToString(), c.difference) << c.a << " - " << c.b;
    }
    Decimal running;
    running += D("1.10");
    running += D("2");
    EXPECT_EQ(running.ToString(), "3.10");
}

TEST(Decimal, RefusesResultsThatDoNotFit) {
    Decimal nines = D("99999999999999999999999999999999999999");
    EXPECT_THROW(nines + D("1"), std::overflow_error);
    EXPECT_THROW(-nines - D("1"), std::overflow_error);
    // Widening to the other operand's scale would need more than 38 digits.
    EXPECT_THROW(D("10000000000000000000000000000000000000") + D("0.1"), std::overflow_error);
    EXPECT_EQ((nines - D("1")).ToString(), "99999999999999999999999999999999999998");
}

TEST(Decimal, ComparesByValueIgnoringTrailingZeros) {
    EXPECT_EQ(D("100"), D("100.00"));
    EXPECT_NE(D("100.00"), D("99.99"));
    EXPECT_EQ(D("-0.0"), D("0"));
    EXPECT_LT(D("-1.5"), D("-1.2"));
    EXPECT_LT(D("-2"), D("-1.5"));
    EXPECT_GT(D("0.00000000000000000000000000000000000001"), D("0"));
    EXPECT_LT(D("0.1"), D("10000000000000000000000000000000000000"));
    EXPECT_GT(D("1.01"), D("1.009"));
    EXPECT_EQ(D("0").Sign(), 0);
    EXPECT_EQ(D("-0.01").Sign(), -1);
    EXPECT_EQ(D("100.00").Scale(), 2);
}
