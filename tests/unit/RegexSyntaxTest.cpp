/*
 * Checks that RegexSyntax rejects an empty or malformed pattern on construction, while IsValid
 * returns false for a plain mismatch and throws when matching runs away.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/Failures.h"
#include "validation/RegexSyntax.h"

using namespace Rov::Uridodu;

namespace {

TEST(RegexSyntaxTest, AnchoredUpperCaseDigitsAndSpaces) {
    RegexSyntax syntax("^[A-Z0-9 ]*$");
    EXPECT_TRUE(syntax.IsValid("ABC 123"));
    EXPECT_FALSE(syntax.IsValid("abc"));
    EXPECT_FALSE(syntax.IsValid("\xC3\x89"));  // an upper-case letter outside ASCII fails before matching
    // The star accepts zero characters, so empty text matches.
    EXPECT_TRUE(syntax.IsValid(""));
}

TEST(RegexSyntaxTest, UnanchoredMatchesAnywhereAndIsCaseSensitive) {
    RegexSyntax syntax("[0-9]");
    EXPECT_TRUE(syntax.IsValid("abc1def"));
    EXPECT_FALSE(syntax.IsValid("abcdef"));
    RegexSyntax lower("abc");
    EXPECT_FALSE(lower.IsValid("ABC"));
}

TEST(RegexSyntaxTest, EmptyAndInvalidPatterns) {
    try {
        RegexSyntax syntax("");
        FAIL();
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.Argument, "validSymbols");
    }
    EXPECT_THROW(RegexSyntax("[A-"), std::runtime_error);
    EXPECT_THROW(RegexSyntax("(?<"), std::runtime_error);
}

TEST(RegexSyntaxTest, RunawayMatchIsATimeout) {
    RegexSyntax syntax("^(a+)+$");
    // Nested plus signs can split forty a's in 2^39 ways, and the final '!' defeats them all at
    // the end anchor; without it the first attempt would match.
    std::string text(40, 'a');
    text += '!';
    EXPECT_THROW(syntax.IsValid(text), TimeoutError);
    EXPECT_TRUE(syntax.IsValid("aaaa"));  // still usable afterwards
}

}  // namespace
