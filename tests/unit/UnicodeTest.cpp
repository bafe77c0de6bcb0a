/*
 * Checks the character classes, lower-casing, UTF-8 repair and length helpers against tables of
 * chosen code points and byte strings. The rows favour edges: the last member of a range and its
 * neighbour, look-alikes from other categories, and ill-formed input. Each loop prints its input
 * or position so that a failing row can be found, except in the repair test, which compares whole
 * strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/Unicode.h"

using namespace Rov::Uridodu;

TEST(Unicode, LetterOrDigit) {
    // Letters of every kind count, including title case U+01C5 and modifier U+02B0, but among
    // numbers only decimal digits do: superscript two (U+00B2) and Roman numeral one (U+2160) are
    // refused.
    const std::pair<char32_t, bool> cases[] = {
        {U'A', true},       {U'z', true},       {U'0', true},       {U'*', false},      {U'~', false},
        {U'_', false},      {0x00AA, true},     {0x00B2, false},    {0x00C0, true},     {0x00D7, false},
        {0x01C5, true},     {0x02B0, true},     {0x0660, true},     {0x0966, true},     {0x2160, false},
        {0x4E00, true},     {0x3007, false},    {0xFF10, true},     {0x1D7CE, true},    {0x20000, true},
        {0x001C, false},    {0x00A7, false},    {0xFFFD, false},    {0x10FFFF, false},
    };
    // The cast makes the code point print as a hex number; C++20 deletes stream output of char32_t
    // to narrow streams.
    for (const auto& [c, expected] : cases) EXPECT_EQ(Unicode::IsLetterOrDigit(c), expected) << std::hex << static_cast<unsigned>(c);
}

// Only category Nd: superscripts (No), Roman numerals (Nl) and CJK
// numerals (Lo, Nl) are no decimal digits, though some are "numeric".
TEST(Unicode, DecimalDigit) {
    // Range ends come in pairs: U+0669 is the last Arabic-Indic digit and U+066A is a percent
    // sign, just as U+FF19 is a digit and U+FF1A a colon.
    const std::pair<char32_t, bool> cases[] = {
        {U'0', true},    {U'9', true},    {U'/', false},   {U':', false},   {U'A', false},   {U'-', false},
        {0x00B2, false}, {0x0660, true},  {0x0669, true},  {0x066A, false}, {0x0966, true},  {0x2160, false},
        {0x3007, false}, {0x4E00, false}, {0xFF10, true},  {0xFF19, true},  {0xFF1A, false}, {0x1D7CE, true},
        {0x1D7FF, true}, {0x1FBF9, true}, {0x1FBFA, false}, {0x10FFFF, false},
    };
    for (const auto& [c, expected] : cases) EXPECT_EQ(Unicode::IsDecimalDigit(c), expected) << std::hex << static_cast<unsigned>(c);
}

TEST(Unicode, WhiteSpace) {
    // The control characters U+001C to U+001F are not white space here, though U+0085 and the
    // no-break space are. Zero-width U+200B and U+FEFF are not either.
    const std::pair<char32_t, bool> cases[] = {
        {U' ', true},   {U'\t', true},  {U'\n', true},  {U'\v', true},  {U'\f', true},  {U'\r', true},
        {0x001C, false}, {0x001D, false}, {0x001E, false}, {0x001F, false}, {0x0085, true}, {0x00A0, true},
        {0x1680, true}, {0x2000, true}, {0x200A, true}, {0x200B, false}, {0x2028, true}, {0x2029, true},
        {0x202F, true}, {0x205F, true}, {0x3000, true}, {0xFEFF, false}, {U'A', false}, {0x180E, false},
    };
    for (const auto& [c, expected] : cases) EXPECT_EQ(Unicode::IsWhiteSpace(c), expected) << std::hex << static_cast<unsigned>(c);
}

TEST(Unicode, LowerCaseInvariant) {
    // The mapping is one code point to one code point and independent of locale. U+0130 stays as
    // it is, because its full lower case would take two code points.
    const std::pair<char32_t, char32_t> cases[] = {
        {U'A', U'a'},       {U'Z', U'z'},       {U'a', U'a'},       {U'@', U'@'},       {U'[', U'['},
        {0x00C0, 0x00E0},   {0x00D7, 0x00D7},   {0x00DE, 0x00FE},   {0x00DF, 0x00DF},   {0x0100, 0x0101},
        {0x0101, 0x0101},   {0x0130, 0x0130},   {0x0178, 0x00FF},   {0x01C5, 0x01C6},   {0x023A, 0x2C65},
        {0x03A3, 0x03C3},   {0x0410, 0x0430},   {0x212A, 0x006B},   {0xFF21, 0xFF41},   {0x10400, 0x10428},
        {0x1E921, 0x1E943}, {0x4E00, 0x4E00},   {0x10FFFF, 0x10FFFF},
    };
    for (const auto& [c, expected] : cases)
        EXPECT_EQ(Unicode::ToLowerInvariant(c), expected) << std::hex << static_cast<unsigned>(c);

    // The byte length can change either way, so the result cannot simply overwrite the input.
    // Literals such as "\x89" "1" are split because a hex escape would otherwise take in the digit
    // that follows.
    const std::pair<std::string, std::string> texts[] = {
        {"837:005010X222A1", "837:005010x222a1"},
        {"M\xC3\x9C\xC3\x89" "1", "m\xC3\xBC\xC3\xA9" "1"},
        {"\xC8\xBA", "\xE2\xB1\xA5"},           // grows from two bytes to three
        {"\xE2\x84\xAA", "k"},                     // Kelvin sign
        {"A\xC3\x28Z\xFF", "a\xC3\x28z\xFF"}, // ill-formed bytes stay
        {"", ""},
    };
    for (const auto& [text, expected] : texts) EXPECT_EQ(Unicode::ToLowerInvariant(text), expected) << text;
}

TEST(Unicode, RepairsIllFormedUtf8) {
    // One U+FFFD replaces each longest start of a valid sequence, or else a single byte. E2 82
    // could begin a character and gives one mark; in ED A0 80 the A0 may not follow ED, so all
    // three bytes give one each.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate code point
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
        {"\xE2\x82", "\uFFFD"},                            // truncated at the end
        {"\xE2\x82" "A", "\uFFFDA"},                       // truncated before ASCII
        {"\xF0\x9F\x98", "\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5\xFF", "\uFFFD\uFFFD"},
        {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
        {"\xEF\xBF\xBD\xF0\x9F\x98\x80", "\uFFFD\U0001F600"},
    };
    for (const auto& [in, out] : cases) {
        // Starts empty for each row, because the call appends to what is already there.
        std::string repaired;
        Unicode::AppendRepairedUtf8(repaired, in);
        EXPECT_EQ(repaired, out);
        // The valid length covers the whole input exactly when repair changes nothing. The last
        // row shows that a genuine U+FFFD in the input counts as valid.
        EXPECT_EQ(Unicode::ValidUtf8Length(in) == in.size(), in == out);
    }
}

TEST(Unicode, Utf16Length) {
    EXPECT_EQ(Unicode::Utf16Length(""), 0u);
    EXPECT_EQ(Unicode::Utf16Length("ISA"), 3u);
    EXPECT_EQ(Unicode::Utf16Length("\u00E9\u4E00"), 2u);
    // Outside the basic plane a character takes a surrogate pair, so these four UTF-8 bytes count
    // as two units.
    EXPECT_EQ(Unicode::Utf16Length("\U0001F600"), 2u);
}

// Short texts are read in a few loads: a byte outside ASCII at any place of
// any short length is seen.
TEST(Unicode, IsAsciiSeesEveryByte) {
    for (std::size_t length = 0; length <= 20; ++length) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(Unicode::IsAscii(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string marked = plain;
            // The smallest byte outside ASCII, with only the top bit set, so nothing but a test of
            // that bit can find it.
            marked[at] = '\x80';
            EXPECT_FALSE(Unicode::IsAscii(marked)) << length << " at " << at;
        }
    }
}
