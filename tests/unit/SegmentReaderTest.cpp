/*
 * Checks how X12Reader works out its separators from an ISA header and how it then cuts the input
 * into segments. Isa builds a header from chosen delimiters, tests append further segments to it,
 * and ReadAll drains a reader into strings that are compared with a hand-written list. Tables of
 * named cases carry most of the checks, and SCOPED_TRACE puts the case name into a failure. Header
 * analysis happens in the reader's constructor, so separators and header failures can be checked
 * before a segment is read, while later headers take effect only as reading reaches them. Larger
 * texts go through ExpectInEveryEncoding, which expects one result from UTF-8, UTF-16 and UTF-32.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/Failures.h"
#include "x12/ParserException.h"
#include "x12/ReadOptions.h"
#include "text/Unicode.h"
#include "x12/X12Reader.h"
#include "ReaderFixtures.h"

using namespace Rov::Uridodu;
using Rov::Uridodu::Testing::Encode;

namespace {

// An ISA segment with the given delimiters and ISA11/ISA12 values.
std::string Isa(const std::string& de = "*", const std::string& rep = "^", const std::string& version = "00501",
                const std::string& component = ":", const std::string& terminator = "~") {
    // These are ISA01 to ISA10 at their fixed widths. With one-byte delimiters the header is 106
    // bytes: 81 up to the end of ISA10 and 25 from there through the terminator. Offsets used in
    // other tests (10 for a place in ISA02, 90 for a cut-off header) depend on these widths.
    const char* fields[] = {"00", "          ", "00", "          ", "ZZ", "SENDER         ", "ZZ",
                            "RECEIVER       ", "210101", "1200"};
    std::string s = "ISA";
    for (const char* f : fields) s += de + f;
    // The delimiters are strings, not characters, so a test can pass an empty one, a multi-byte
    // one or a pair such as CR LF. An empty terminator makes the header end right after the
    // component separator.
    s += de + rep + de + version + de + "000000001" + de + "0" + de + "P" + de + component + terminator;
    return s;
}

std::vector<std::string> ReadAll(BaseReader& reader) {
    // The segments are copied into strings because the reader hands out views. An empty segment is
    // still a value, so it is stored as "" and does not end the loop; only an absent result does.
    std::vector<std::string> out;
    while (auto segment = reader.ReadSegment()) out.emplace_back(*segment);
    // One more read after the end proves that the end state is stable and that the reader neither
    // throws nor starts again.
    EXPECT_FALSE(reader.ReadSegment()) << "input must stay at its end";
    return out;
}

std::vector<std::string> ReadAll(const std::string& input, const ReadOptions* options = nullptr) {
    // A header failure throws from this constructor, before any segment is collected. The input
    // belongs to the caller and outlives the reader, which matters because segments can point into
    // it.
    X12Reader reader(input, options);
    return ReadAll(reader);
}

// A long text gives the expected segments from UTF-8 cut in place and from
// UTF-16 and UTF-32 transcoded block by block.
void ExpectInEveryEncoding(const std::string& text, const std::vector<std::string>& expected) {
    EXPECT_EQ(ReadAll(text), expected);
    EXPECT_EQ(ReadAll("\xFF\xFE" + Encode(text, 2, true)), expected);
    ReadOptions options;
    options.BufferSize = 100001;  // an odd block size splits code units between refills
    // 100001 is 2 * 50000 + 1 and also 4 * 25000 + 1, so a block ends one byte into a code unit in
    // both UTF-16 and UTF-32. The earlier UTF-16 LE line runs with the default block size instead.
    EXPECT_EQ(ReadAll("\xFE\xFF" + Encode(text, 2, false), &options), expected);
    // The length 4 is needed because the mark contains NUL bytes. Built from a plain C string it
    // would stop after FF FE, which is the UTF-16 LE mark.
    EXPECT_EQ(ReadAll(std::string("\xFF\xFE\0\0", 4) + Encode(text, 4, true), &options), expected);
}

// An empty repetition means that ISA11 must not be taken as a separator. The component separator
// and terminator are plain characters because a successful analysis is expected to set both, with
// NUL standing for a terminator the input does not have.
struct SeparatorCase {
    const char* name;
    std::string input;
    char32_t element;
    std::optional<char32_t> repetition;
    char32_t component;
    char32_t terminator;
};

struct FailureCase {
    const char* name;
    std::string input;
    int code;             // ParserException code, or 0 for a general failure
    const char* message;  // expected text of a general failure, or nullptr for any
};

}  // namespace

TEST(IsaAnalysis, Delimiters) {
    const std::string pad(1100, 'x');
    // The ISA12 cases pin the limit between 00401, which drops even the symbol '^', and 00402,
    // which keeps it. The value is compared as a number: " +501" and "00501 " both read as 501 and
    // keep ISA11, while "0050A", a value too large and non-ASCII digits do not parse and drop it.
    // Even with a high enough version, a letter or digit in ISA11 is not accepted as a separator.
    const SeparatorCase cases[] = {
        {"ISA12 00501 keeps ISA11", Isa(), U'*', U'^', U':', U'~'},
        {"ISA12 00401 drops ISA11", Isa("*", "U", "00401"), U'*', std::nullopt, U':', U'~'},
        {"ISA12 00401 drops even a symbol", Isa("*", "^", "00401"), U'*', std::nullopt, U':', U'~'},
        {"ISA12 00402 keeps a symbol", Isa("*", "^", "00402"), U'*', U'^', U':', U'~'},
        {"ISA11 letter is not a repetition separator", Isa("*", "U", "00501"), U'*', std::nullopt, U':', U'~'},
        {"ISA11 digit is not a repetition separator", Isa("*", "5", "00501"), U'*', std::nullopt, U':', U'~'},
        {"ISA12 not a number", Isa("*", "^", "0050A"), U'*', std::nullopt, U':', U'~'},
        {"ISA12 with blanks and sign", Isa("*", "^", " +501"), U'*', U'^', U':', U'~'},
        {"ISA12 out of range", Isa("*", "^", "99999999999"), U'*', std::nullopt, U':', U'~'},
        {"ISA12 with a blank after it", Isa("*", "^", "00501 "), U'*', U'^', U':', U'~'},
        {"ISA12 in digits of another script", Isa("*", "^", "\u0660\u0660\u0665\u0660\u0661"), U'*', std::nullopt,
         U':', U'~'},
        {"ISA11 uses its first character", Isa("*", "^!", "00501"), U'*', U'^', U':', U'~'},
        {"leading line breaks and blanks", "\r\n \r\n" + Isa() + "GS*X~", U'*', U'^', U':', U'~'},
        {"terminator is CR before LF", Isa("*", "^", "00501", ":", "\r\n") + "GS*X\r\n", U'*', U'^', U':', U'\r'},
        {"control characters", Isa("\x1D", "\x1E", "00501", "\x1F", "\x1C"), U'\x1D', U'\x1E', U'\x1F', U'\x1C'},
        {"non-ASCII delimiters", Isa("\u00A6", "\u00AC", "00501", "\u00BB", "\u00A7"), U'\u00A6', U'\u00AC',
         U'\u00BB', U'\u00A7'},
        {"input ends after the component separator", Isa("*", "^", "00501", ":", ""), U'*', U'^', U':', U'\0'},
        {"repetition separator equals the component separator", Isa("*", ":"), U'*', U':', U':', U'~'},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + Isa(), U'*', U'^', U':', U'~'},
        {"UTF-16 LE byte-order mark", "\xFF\xFE" + Encode(Isa(), 2, true), U'*', U'^', U':', U'~'},
        {"UTF-16 BE byte-order mark", "\xFE\xFF" + Encode(Isa(), 2, false), U'*', U'^', U':', U'~'},
        {"UTF-32 LE byte-order mark", std::string("\xFF\xFE\0\0", 4) + Encode(Isa(), 4, true), U'*', U'^', U':',
         U'~'},
        {"UTF-32 BE byte-order mark", std::string("\0\0\xFE\xFF", 4) + Encode(Isa(), 4, false), U'*', U'^', U':',
         U'~'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        X12Reader reader(c.input);
        // No segment has been read yet, so these values come from the constructor alone.
        const Separators& s = reader.Separators();
        EXPECT_EQ(s.DataElement, c.element);
        EXPECT_EQ(s.RepetitionDataElement, c.repetition);
        EXPECT_EQ(s.ComponentDataElement, std::optional<char32_t>(c.component));
        // The expected value is wrapped so that a NUL terminator must be present as U'\0'; an
        // unset Segment would not match it.
        EXPECT_EQ(s.Segment, std::optional<char32_t>(c.terminator));
        // The header has no field for a decimal point or an escape character, so these two stay
        // the same for all cases.
        EXPECT_EQ(s.DecimalPoint, U'.');
        EXPECT_FALSE(s.Escape);
    }
}

TEST(IsaAnalysis, Failures) {
    std::string lineBreak = Isa();
    // "ISA*00*" takes offsets 0 to 6, so offset 10 is the fourth blank of the ten in ISA02.
    // Replacing a blank keeps the header's length, so only the forbidden character can cause the
    // failure.
    lineBreak[10] = '\n';  // inside ISA02
    std::string terminatorInside = Isa();
    terminatorInside[10] = '~';
    const std::string isa = Isa();
    // The case with 1021 blanks fills the 1024-unit header window exactly: after the blanks only
    // "ISA" fits, and no element separator follows. The cut-off case drops the last three
    // characters, "*:~", so the header ends with ISA15. When two separators are equal, the result
    // depends on which one is hit first while splitting, hence the different codes.
    const FailureCase cases[] = {
        {"empty input", "", 0, "No data in buffer."},
        {"only a byte-order mark", "\xEF\xBB\xBF", 0, "No data in buffer."},
        {"lower-case isa", "isa" + isa.substr(3), 429, nullptr},
        {"tab before ISA", "\t" + isa, 429, nullptr},
        {"not an interchange", "GS*PO*A*B~", 429, nullptr},
        {"header shorter than four characters", std::string(1021, ' ') + "ISA", 0, nullptr},
        {"element separator is a letter", Isa("A"), 426, nullptr},
        {"element separator is a non-ASCII letter", Isa("\u00E9"), 426, nullptr},
        {"element separator is NUL", std::string("ISA\0", 4) + std::string(1100, 'x'), 0,
         "Invalid element separator"},
        {"cut off before ISA16", isa.substr(0, isa.size() - 3), 404, nullptr},
        {"terminator is a letter", Isa("*", "^", "00501", ":", "X"), 404, nullptr},
        {"terminator is an Arabic-Indic digit", Isa("*", "^", "00501", ":", "\u0661"), 404, nullptr},
        {"component separator is a letter", Isa("*", "^", "00501", "B", "~"), 427, nullptr},
        {"line break inside ISA", lineBreak, 428, nullptr},
        {"terminator inside ISA", terminatorInside, 428, nullptr},
        {"empty ISA11", Isa("*", ""), 0, nullptr},
        {"only line breaks and blanks", "\r\n \r\n", 429, nullptr},
        {"a lone byte of a byte-order mark", "\xFF", 429, nullptr},
        {"ISA alone", "ISA", 0, nullptr},
        {"ISA then NUL", std::string("ISA\0", 4), 0, nullptr},
        {"terminator equals the component separator", Isa("*", "^", "00501", ":", ":"), 428, nullptr},
        {"terminator equals the repetition separator", Isa("*", "~"), 428, nullptr},
        {"terminator equals the element separator", Isa("*", "^", "00501", ":", "*"), 404, nullptr},
        {"component separator equals the element separator", Isa("*", "^", "00501", "*", "~"), 404, nullptr},
        {"repetition separator equals the element separator", Isa("*", "*"), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            X12Reader reader(c.input);
            ADD_FAILURE() << "construction succeeded";
        } catch (const ParserException& e) {
            // A case with code 0 also fails here if a ParserException with another code arrives,
            // so the two kinds of failure cannot be mixed up. Index 0 places the failure at the
            // first segment.
            EXPECT_EQ(e.Code, c.code);
            EXPECT_EQ(e.Index, 0);
        } catch (const std::runtime_error& e) {
            // Getting here is right only for a case that expects a general failure; one that names
            // a parser code fails and prints the text it got instead.
            EXPECT_EQ(c.code, 0) << e.what();
            // EXPECT_STREQ treats a null pointer as different from any text, so cases without an
            // expected message must skip it.
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

// The constructor looks ahead to find the separators, yet the ISA must still come out as the first
// segment, without the line break before it.
TEST(IsaAnalysis, ConsumesNothing) {
    const std::string input = "\r\n" + Isa() + "GS*X~";
    EXPECT_EQ(ReadAll(input), (std::vector<std::string>{Isa().substr(0, Isa().size() - 1), "GS*X"}));
}

TEST(IsaAnalysis, GivenSeparatorsSkipTheHeader) {
    ReadOptions options;
    // Separators must hold a value before its fields are set through the arrow. Once it does, the
    // input needs no ISA: "A+1|B+2" would otherwise be refused as no interchange.
    options.Separators = Separators{};
    options.Separators->Segment = U'|';
    options.Separators->DataElement = U'+';
    EXPECT_EQ(ReadAll("A+1|B+2", &options), (std::vector<std::string>{"A+1", "B+2"}));

    // A missing terminator is reported by the first read, not by construction, so the reader is
    // built outside the try block and an exception from there would fail the test.
    options.Separators->Segment.reset();
    X12Reader reader("A+1|B+2", &options);
    try {
        reader.ReadSegment();
        ADD_FAILURE() << "read without a terminator";
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.Argument, "Separators.Segment");
    }
}

TEST(IsaAnalysis, NullInput) {
    try {
        // A default string_view has a null data pointer. That is a missing argument, unlike the
        // empty but non-null text in the Failures cases, which reports "No data in buffer."
        X12Reader reader(std::string_view{});
        ADD_FAILURE();
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.Argument, "ediStream");
    }
}

// The test puts a default ISA before afterIsa and its segment before the expected list, so a case
// states only what follows the header.
struct CuttingCase {
    const char* name;
    std::string afterIsa;
    std::vector<std::string> segments;  // after the ISA segment
};

TEST(SegmentCutting, Cases) {
    const std::string long600(600, 'L');
    // Line breaks at the end add no segment, but trailing blanks do: "GS*A~" with three blanks
    // gives "GS*A" and then "". Ill-formed UTF-8 is replaced by sequence: ED A0 80 can't start a
    // valid character and gives three U+FFFD, while the cut-off E2 82 gives one. The literal
    // "\xFF" "A~" is split because A is a hex digit and would join the escape. The NUL case passes
    // its length of 13, since a C string would end at the first NUL.
    const CuttingCase cases[] = {
        {"plain", "GS*A~ST*B~", {"GS*A", "ST*B"}},
        {"CR LF after each terminator", "\r\nGS*A~\r\nST*B~\r\n", {"GS*A", "ST*B"}},
        {"many line breaks", "\n\n\r\r\nGS*A~\n\r\n", {"GS*A"}},
        {"two terminators in a row", "GS*A~~ST*B~", {"GS*A", "", "ST*B"}},
        {"trailing blanks", "GS*A~   ", {"GS*A", ""}},
        {"trailing blanks after line break", "GS*A~\r\n  \r\n", {"GS*A", ""}},
        {"last segment without terminator", "GS*A~IEA*1*1", {"GS*A", "IEA*1*1"}},
        {"leading white space is removed", "GS*A~ \t\vST*B~", {"GS*A", "ST*B"}},
        {"blanks before a terminator stay", "ST*B  ~", {"ST*B  "}},
        {"Unicode white space is removed", "\u00A0\u3000\u2029ST*B~", {"ST*B"}},
        {"file separator is not white space", "\x1CST*B~", {"\x1CST*B"}},
        {"zero-width space is not white space", "\u200BST*B~", {"\u200BST*B"}},
        {"a segment of 600 characters", "N1*" + long600 + "~SE*1~", {"N1*" + long600, "SE*1"}},
        {"invalid UTF-8 becomes U+FFFD", "N1*\xED\xA0\x80*X~SE*1~", {"N1*\uFFFD\uFFFD\uFFFD*X", "SE*1"}},
        {"truncated sequence before terminator", "N1*\xE2\x82~SE*1~", {"N1*\uFFFD", "SE*1"}},
        {"stray bytes", "N1*\x80\xC0\xFF" "A~", {"N1*\uFFFD\uFFFD\uFFFDA"}},
        {"a replacement character in the input stays", "N1*\uFFFD~", {"N1*\uFFFD"}},
        {"characters outside the BMP", "N1*\U0001F600~", {"N1*\U0001F600"}},
        {"invalid byte stops trimming", "\xC2 N1~", {"\uFFFD N1"}},
        {"NUL bytes stay in segments", std::string("N1*A\0B~\0SE*1~", 13),
         {std::string("N1*A\0B", 6), std::string("\0SE*1", 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string isa = Isa();
        std::vector<std::string> expected{isa.substr(0, isa.size() - 1)};
        expected.insert(expected.end(), c.segments.begin(), c.segments.end());
        EXPECT_EQ(ReadAll(isa + c.afterIsa), expected);
        // The same text in UTF-16 and UTF-32 gives the same segments (the
        // invalid-UTF-8 cases are repaired first so that they can be encoded).
        std::string repaired;
        Unicode::AppendRepairedUtf8(repaired, isa + c.afterIsa);
        EXPECT_EQ(ReadAll("\xFF\xFE" + Encode(repaired, 2, true)), expected) << "UTF-16 LE";
        EXPECT_EQ(ReadAll(std::string("\0\0\xFE\xFF", 4) + Encode(repaired, 4, false)), expected) << "UTF-32 BE";
    }
}

TEST(SegmentCutting, CarriageReturnTerminator) {
    // Only CR becomes the terminator. The LF after it is dropped as leading white space of the
    // next segment, so both bytes are taken off the expected ISA.
    const std::string isa = Isa("*", "^", "00501", ":", "\r\n");
    EXPECT_EQ(ReadAll(isa + "GS*A\r\nST*B\r\n"), (std::vector<std::string>{isa.substr(0, isa.size() - 2), "GS*A", "ST*B"}));
}

TEST(SegmentCutting, NulTerminatorOfShortInput) {
    const std::string input = Isa("*", "^", "00501", ":", "");
    // With no terminator in the text, NUL is used and never found, so the whole header comes back
    // uncut.
    EXPECT_EQ(ReadAll(input), std::vector<std::string>{input});
}

TEST(SegmentCutting, NonAsciiDelimiters) {
    const std::string isa = Isa("\u00A6", "\u00AC", "00501", "\u00BB", "\u00A7");
    // The terminator U+00A7 takes two bytes in UTF-8, hence the 2 removed from the ISA. The last
    // segment keeps its trailing element separator, because only leading white space is trimmed.
    EXPECT_EQ(ReadAll(isa + "GS\u00A6A\u00A7\r\nST\u00A6\u00A7"),
              (std::vector<std::string>{isa.substr(0, isa.size() - 2), "GS\u00A6A", "ST\u00A6"}));
}

TEST(SegmentCutting, ReplacementCharacterAsTerminator) {
    ReadOptions options;
    options.Separators = Separators{};
    options.Separators->Segment = Unicode::ReplacementCharacter;
    options.Separators->DataElement = U'*';
    // An ill-formed byte decodes to U+FFFD and so ends a segment too.
    EXPECT_EQ(ReadAll("A*1\xFF" "B*2\uFFFD" "C*3", &options), (std::vector<std::string>{"A*1", "B*2", "C*3"}));
}

TEST(SegmentCutting, ConfiguredEncodingWithoutByteOrderMark) {
    ReadOptions options;
    // Encode adds no byte-order mark, so this option is the only thing that tells the reader the
    // encoding.
    options.Encoding = TextEncoding::Utf16BE;
    const std::string isa = Isa();
    EXPECT_EQ(ReadAll(Encode(isa + "GS*A~", 2, false), &options),
              (std::vector<std::string>{isa.substr(0, isa.size() - 1), "GS*A"}));
}

TEST(SegmentCutting, IllFormedUtf16) {
    const std::string isa = Isa();
    std::string bytes = "\xFF\xFE" + Encode(isa + "N1*", 2, true);
    // In little-endian order these bytes are the unit D800. The next unit is 'A', not a low
    // surrogate, so D800 alone becomes U+FFFD and 'A' is kept. The length 2 is given because the
    // first byte is NUL.
    bytes += std::string("\x00\xD8", 2);  // a high surrogate without its low half
    bytes += Encode("A~", 2, true);
    // Half a unit at the end of the input is not dropped: it decodes to U+FFFD and forms a last
    // segment of its own.
    bytes += "\x41";  // an odd trailing byte
    EXPECT_EQ(ReadAll(bytes), (std::vector<std::string>{isa.substr(0, isa.size() - 1), "N1*\uFFFDA", "\uFFFD"}));
}

// Many segments of varied lengths (terminators at every offset of the scan
// blocks, one segment longer than a transcoding block, line breaks on block
// boundaries) come out as written, from UTF-8 cut in place and from UTF-16
// and UTF-32 transcoded block by block.
TEST(SegmentCutting, ManySegmentsAcrossBlocks) {
    const std::string isa = Isa();
    std::string text = isa + "\r\n";
    std::vector<std::string> expected{isa.substr(0, isa.size() - 1)};
    // This segment is 100006 UTF-16 units, or 200012 bytes, so it spans more than one block of
    // 100001 bytes.
    expected.push_back("N1*" + std::string(100000, 'a') + "\u00E9\U0001F600");
    text += expected.back() + "~\r\n";
    for (int i = 0; i < 12000; ++i) {
        // The run of 'A' varies from 0 to 130 characters, and each fifth segment ends in a
        // two-byte character right before its terminator. For i = 10 this gives "REF*10", ten 'A'
        // and U+00E9, followed by "~" without a line break.
        expected.push_back("REF*" + std::to_string(i) + std::string(i % 131, 'A') + (i % 5 ? "" : "\u00E9"));
        text += expected.back() + (i % 3 ? "~" : "~\r\n");
        if (i % 11 == 0) text += "\u00A0";  // leading white space of the next segment
    }
    expected.push_back("IEA*1");
    text += "IEA*1";
    ExpectInEveryEncoding(text, expected);
}

TEST(SegmentCutting, ViewsIntoTheInputWhenValid) {
    const std::string input = Isa() + "GS*A~N1*\xFF~";
    X12Reader reader(input);
    reader.ReadSegment();
    const auto gs = reader.ReadSegment();
    ASSERT_TRUE(gs);
    // A well-formed segment is not copied but points into the input, so the input must stay alive
    // as long as the segment is used.
    EXPECT_GE(gs->data(), input.data());
    EXPECT_LT(gs->data(), input.data() + input.size());
    const auto n1 = reader.ReadSegment();
    ASSERT_TRUE(n1);
    EXPECT_EQ(*n1, "N1*\uFFFD");
    // A segment with an ill-formed byte cannot be a view of the input, since its text differs from
    // the bytes there; the repaired text must lie outside it.
    EXPECT_TRUE(n1->data() < input.data() || n1->data() >= input.data() + input.size());
}

TEST(SegmentCutting, DisposeEndsReading) {
    const std::string input = Isa() + "GS*A~";
    X12Reader reader(input);
    reader.Dispose();
    // After Dispose even the ISA, which was analysed but not yet read, is no longer handed out,
    // and the read reports the end without throwing.
    EXPECT_FALSE(reader.ReadSegment());
}

// The header window is 1024 UTF-16 units: 480 two-byte characters fit with
// room to spare, 480 characters outside the BMP (960 units) push ISA16 out.
TEST(IsaAnalysis, HeaderWindowCountsUtf16Units) {
    auto withSender = [](const std::string& unit) {
        std::string sender;
        for (int i = 0; i < 480; ++i) sender += unit;
        std::string isa = Isa();
        // Without the 15-character sender the header has 91 units. The first text makes it 91 +
        // 480 = 571, within the window; the second makes it 91 + 960 = 1051, past 1024.
        return isa.replace(isa.find("SENDER         "), 15, sender) + "GS*A~";
    };
    // The text is a temporary that is gone after this line, so only the separators found during
    // construction are asked for. Reading segments would need the text kept in a variable.
    X12Reader fits(withSender("\u00E9"));
    EXPECT_EQ(fits.Separators().Segment, std::optional<char32_t>(U'~'));
    try {
        X12Reader reader(withSender("\U0001F600"));
        ADD_FAILURE() << "ISA16 lies beyond the header window";
    } catch (const ParserException& e) {
        EXPECT_EQ(e.Code, 404);
    }
}

namespace {

// An ISA segment without its terminator (as the reader hands it out).
std::string Cut(const std::string& isa, std::size_t terminatorBytes = 1) {
    // The count is in bytes, not characters: 2 for CR LF or U+00A7, 3 for U+FFFD.
    return isa.substr(0, isa.size() - terminatorBytes);
}

struct LaterHeaderCase {
    const char* name;
    std::string input;
    std::vector<std::string> segments;
    // The separators in force after the last segment.
    char32_t element;
    std::optional<char32_t> repetition;
    char32_t component;
    char32_t terminator;
};

}  // namespace

// Each interchange is cut with the separators of its own ISA, whatever the
// previous interchange's terminator makes of the text that starts it.
TEST(LaterHeaders, EachInterchangeIsCutWithItsOwnSeparators) {
    const std::string first = Isa();
    const std::string quote = Isa("*", "^", "00501", ":", "'");
    const std::string bar = Isa("|", "!", "00501", ">", "~");
    const std::string crlf = Isa("*", "^", "00501", ":", "\r\n");
    const std::string wide = Isa("\u00A6", "\u00AC", "00501", "\u00BB", "\u00A7");
    const std::string tildeComponent = Isa("*", "^", "00501", "~", "'");
    const std::string tildeElement = Isa("~", "^", "00501", ":", "*");
    const std::string replacement = Isa("*", "^", "00501", ":", "\uFFFD");
    // Two cases show why a later ISA cannot be cut with the terminator before it. With '~' as the
    // new component separator, the old terminator would end the header just before its last
    // character; with '~' as the new element separator, it would leave only "ISA". "ISAB*1'" shows
    // the opposite limit: the tag must be exactly ISA, so the separators stay as they were.
    const LaterHeaderCase cases[] = {
        {"another terminator", first + "GS*A~IEA*1~" + quote + "GS*B'IEA*2'",
         {Cut(first), "GS*A", "IEA*1", Cut(quote), "GS*B", "IEA*2"}, U'*', U'^', U':', U'\''},
        {"other element, component and repetition separators", first + "IEA*1~" + bar + "GS|B>C~IEA|2~",
         {Cut(first), "IEA*1", Cut(bar), "GS|B>C", "IEA|2"}, U'|', U'!', U'>', U'~'},
        {"line breaks between interchanges", first + "IEA*1~\r\n\r\n" + quote + "\r\nGS*B'\r\n",
         {Cut(first), "IEA*1", Cut(quote), "GS*B"}, U'*', U'^', U':', U'\''},
        {"carriage return terminator", first + "IEA*1~\n" + crlf + "GS*B\r\nIEA*2\r\n",
         {Cut(first), "IEA*1", Cut(crlf, 2), "GS*B", "IEA*2"}, U'*', U'^', U':', U'\r'},
        {"non-ASCII separators", first + "IEA*1~" + wide + "GS\u00A6B\u00A7IEA\u00A62\u00A7",
         {Cut(first), "IEA*1", Cut(wide, 2), "GS\u00A6B", "IEA\u00A62"}, U'\u00A6', U'\u00AC', U'\u00BB', U'\u00A7'},
        {"the previous terminator inside the new ISA", first + "IEA*1~" + tildeComponent + "GS*B~C'",
         {Cut(first), "IEA*1", Cut(tildeComponent), "GS*B~C"}, U'*', U'^', U'~', U'\''},
        {"the new element separator is the previous terminator", first + "IEA*1~" + tildeElement + "GS~B*",
         {Cut(first), "IEA*1", Cut(tildeElement), "GS~B"}, U'~', U'^', U':', U'*'},
        {"white space before a later ISA", first + "IEA*1~ \t" + quote + "GS*B'",
         {Cut(first), "IEA*1", Cut(quote), "GS*B"}, U'*', U'^', U':', U'\''},
        {"an ill-formed byte up to the previous terminator", first + "IEA*1~" + quote + "N1*\xFF'N2*~'",
         {Cut(first), "IEA*1", Cut(quote), "N1*\uFFFD", "N2*~"}, U'*', U'^', U':', U'\''},
        {"U+FFFD as a later terminator", first + "IEA*1~" + replacement + "GS*B\xFFN1*C\uFFFD",
         {Cut(first), "IEA*1", Cut(replacement, 3), "GS*B", "N1*C"}, U'*', U'^', U':', U'\uFFFD'},
        {"back to the first separators", first + "IEA*1~" + quote + "IEA*2'" + first + "IEA*3~",
         {Cut(first), "IEA*1", Cut(quote), "IEA*2", Cut(first), "IEA*3"}, U'*', U'^', U':', U'~'},
        {"a longer tag that begins with ISA is no header", first + "ISAB*1'~GS*A~",
         {Cut(first), "ISAB*1'", "GS*A"}, U'*', U'^', U':', U'~'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string repaired;
        Unicode::AppendRepairedUtf8(repaired, c.input);
        // The UTF-8 entry keeps its ill-formed bytes, so the reader has to replace them itself.
        // The other two encodings start from repaired text, because such bytes have no counterpart
        // there.
        const std::pair<const char*, std::string> encodings[] = {
            {"UTF-8", c.input},
            {"UTF-16 LE", "\xFF\xFE" + Encode(repaired, 2, true)},
            {"UTF-32 BE", std::string("\0\0\xFE\xFF", 4) + Encode(repaired, 4, false)},
        };
        for (const auto& [encoding, input] : encodings) {
            SCOPED_TRACE(encoding);
            X12Reader reader(input);
            EXPECT_EQ(ReadAll(reader), c.segments);
            // The separators are checked after the input is drained, because a later ISA replaces
            // them only when reading reaches it.
            const Separators& s = reader.Separators();
            EXPECT_EQ(s.DataElement, c.element);
            EXPECT_EQ(s.RepetitionDataElement, c.repetition);
            EXPECT_EQ(s.ComponentDataElement, std::optional<char32_t>(c.component));
            EXPECT_EQ(s.Segment, std::optional<char32_t>(c.terminator));
        }
    }
}

// A later header the analysis refuses ends the input: what follows it
// cannot be cut reliably.
TEST(LaterHeaders, AnUnreadableHeaderEndsTheInput) {
    const std::string first = Isa();
    // The first 90 characters of the header end with the element separator after ISA12, so ISA13
    // to ISA16 are missing. The first two reads return the good ISA and "IEA*1"; the third meets
    // this header.
    const std::string input = first + "IEA*1~" + Isa().substr(0, 90) + "~GS*A~IEA*2~";
    X12Reader reader(input);
    EXPECT_TRUE(reader.ReadSegment());
    EXPECT_TRUE(reader.ReadSegment());
    try {
        reader.ReadSegment();
        ADD_FAILURE() << "a header cut off before ISA16 was read";
    } catch (const ParserException& e) {
        EXPECT_EQ(e.Code, 404);
    }
    // The failure is reported once. After it the reader is at its end, although "GS*A" and "IEA*2"
    // still follow in the text.
    EXPECT_FALSE(reader.ReadSegment());
}

// Separators given in advance hold for the whole input.
TEST(LaterHeaders, GivenSeparatorsIgnoreLaterHeaders) {
    ReadOptions options;
    options.Separators = Separators{};
    options.Separators->DataElement = U'*';
    options.Separators->ComponentDataElement = U':';
    options.Separators->Segment = U'~';
    const std::string quote = Isa("*", "^", "00501", ":", "'");
    // The second header ends with an apostrophe, which means nothing to the given separators.
    // Everything from that header up to the next '~' therefore comes out as one segment.
    EXPECT_EQ(ReadAll(Isa() + "GS*A~" + quote + "GS*B'IEA*1~", &options),
              (std::vector<std::string>{Cut(Isa()), "GS*A", quote + "GS*B'IEA*1"}));
}

// Many interchanges of rotating separators and varied lengths, so that
// later headers fall on every side of the transcoding blocks' ends: each is
// cut with its own separators, from UTF-8 in place and from UTF-16 and
// UTF-32 block by block.
TEST(LaterHeaders, ManyInterchangesAcrossBlocks) {
    struct Delimiters {
        std::string element, component, terminator, lineEnd;
    };
    // Neighbouring interchanges use different terminators, so cutting a header with the previous
    // one would show up. The line end is only text placed after a terminator and must not appear
    // in a segment.
    const Delimiters sets[] = {
        {"*", ":", "~", "\n"}, {"|", ">", "'", "\r\n"}, {"\u00A6", "\u00BB", "\u00A7", ""}, {"+", ":", "\x1C", ""}};
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 1500; ++i) {
        const Delimiters& d = sets[i % 4];
        const std::string isa = Isa(d.element, "^", "00501", d.component, d.terminator);
        text += isa + d.lineEnd;
        expected.push_back(Cut(isa, d.terminator.size()));
        // Interchange i gets i % 9 REF segments, each with i % 97 filler characters. For i = 5 the
        // second set applies and gives five times "REF|5|xxxxx>Z", each followed by an apostrophe
        // and CR LF.
        for (int k = 0; k < i % 9; ++k) {
            expected.push_back("REF" + d.element + std::to_string(i) + d.element + std::string(i % 97, 'x') +
                               d.component + "Z");
            text += expected.back() + d.terminator + d.lineEnd;
        }
        expected.push_back("IEA" + d.element + "1");
        text += expected.back() + d.terminator + d.lineEnd;
    }
    ExpectInEveryEncoding(text, expected);
}
