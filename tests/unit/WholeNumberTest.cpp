/*
 * Runs a table of texts through the 32-bit integer parser and compares each result with the
 * expected number, or with no value when the text must be refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "text/WholeNumber.h"

using namespace Rov::Uridodu;

TEST(WholeNumber, ReadsSignedDecimalTextWithBlanksAround) {
    struct Case {
        std::string_view text;
        std::optional<int32_t> value;
    };
    // The limits are uneven: -2147483648 fits, while 2147483648 is one too many. In the control
    // character row the literal is split because a hex escape would otherwise take the following 1
    // as another of its digits.
    const Case cases[] = {
        {"0", 0},
        {"000000001", 1},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {" 12 ", 12},
        {"\t\r\n5\v\f", 5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"1-", std::nullopt},
        {"12a", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"\x1d" "1", std::nullopt},        // a delimiter control character is no blank
        {"\xc2\xa0" "1", std::nullopt},    // nor is a no-break space
        {"\xd9\xa1", std::nullopt},        // an Arabic-Indic digit is not a decimal digit here
    };
    // The quotes in the failure message make blank or empty texts visible.
    for (const auto& c : cases) EXPECT_EQ(WholeNumber::ParseInt32(c.text), c.value) << '"' << c.text << '"';
}
