#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "InlineFormatSet.h"
#include "formats/CodeList.h"
#include "formats/FSet.h"
#include "formats/SegmentHelper.h"

using namespace Rov::Uridodu;
using Testing::InlineFormatSet;

// The compiled list must answer exactly as the comma-framed text does:
// the parser and the validator both rely on it.
TEST(CodeList, AgreesWithTheText) {
    const char* lists[] = {",00,01,02,", ",I,P,T,", ",A,,B,", ",,", ",,,", ",ZZ,", ",LONGCODE1,SHORT,SEVENAB,",
                           ",A,B,C,D,E,F,G,H,I,J,K,L,M,", ",\xC3\xA9t\xC3\xA9,", "no commas", ",dup,DUP,dup,",
                           // all eight keys of a short list, and one past it
                           ",1,2,3,4,5,6,7,8,", ",1,2,3,4,5,6,7,8,9,"};
    const char* values[] = {"", "0", "00", "01", "1", "i", "I", "zz", "Z", "01,02", ",", "A,", "longcode1",
                            "LONGCODE", "sevenab", "SEVENABC", "m", "N", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89",
                            "commas", "dup", "B", "8", "9"};
    for (const char* text : lists) {
        std::unique_ptr<uint64_t[]> keys;
        const CodeList list = CodeList::Compile(text, keys);
        EXPECT_EQ(list.Text(), text);
        for (const char* value : values)
            EXPECT_EQ(list.Contains(value), SegmentHelper::IsCodeMatch(value, text)) << "'" << value << "' in " << text;
    }
}

TEST(CodeList, EmptyAndCommaOnlyLists) {
    std::unique_ptr<uint64_t[]> keys;
    EXPECT_TRUE(CodeList::Compile("", keys).Empty());
    EXPECT_FALSE(CodeList::Compile("", keys).OnlyCommas());
    EXPECT_TRUE(CodeList::Compile(",,", keys).OnlyCommas());
    EXPECT_FALSE(CodeList::Compile(",A,", keys).OnlyCommas());
    EXPECT_TRUE(CodeList().Empty());
    for (const char* value : {"", "A", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"})
        EXPECT_FALSE(CodeList().Contains(value)) << value;
}

// The format set compiles a list once and keeps it; an id without a list is
// not remembered, so a list that a later merge brings is found.
TEST(CodeList, FormatSetKeepsCompiledLists) {
    InlineFormatSet f;
    f.Codes(355, ",EA,CA,");
    const FSet& set = f.Set();
    const CodeList& first = set.GetCodeList(355);
    EXPECT_TRUE(first.Contains("ca"));
    EXPECT_EQ(&set.GetCodeList(355), &first);

    EXPECT_TRUE(set.GetCodeList(356).Empty());
    f.Codes(356, ",X,");
    EXPECT_TRUE(set.GetCodeList(356).Contains("x"));
    f.Codes(357, std::nullopt);
    EXPECT_TRUE(set.GetCodeList(357).Empty());
}

// Values are keyed by word loads; the key must be the one the list was
// compiled with, for every byte at every place and every length.
TEST(CodeList, ValueKeyAgreesWithKey) {
    for (std::size_t length = 0; length <= CodeList::MaxPacked; ++length) {
        for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string value(length, 'q');
                if (length != 0) value[at] = static_cast<char>(byte);
                ASSERT_EQ(CodeList::ValueKey(value), CodeList::Key(value))
                    << "length " << length << " byte " << byte << " at " << at;
            }
        }
    }
    for (const char* value : {"aZ@[`{", "\xE1\xFA\xC1", "az09AZ", "\x7F\x80\xFF", "MiXeD", "a,b"})
        EXPECT_EQ(CodeList::ValueKey(value), CodeList::Key(value)) << value;
}
