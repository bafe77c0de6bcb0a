/*
 * Checks that JSON interchange documents come out as the right X12 text, and that documents a
 * reader of X12 could not take back are refused with a message naming the cause. Small builders
 * make both sides of a comparison: IsaObject, Document and Interchange give the JSON, IsaText and
 * Expected the text it should become, so a changed default in one builder needs the same change in
 * its partner. The larger tests walk a table of cases and pass the JSON through Build or
 * FailureOf, which drive a fresh X12Writer to the end. The last two tests call Write themselves,
 * to see single segments and the state the writer is left in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/Failures.h"
#include "x12/WriterHelpers.h"
#include "x12/X12Writer.h"

using namespace Rov::Uridodu;
using namespace std::string_literals;

namespace {

// An ISA object of the parse road's shape with the given repetition
// separator, version and component separator; `skip` leaves one position out,
// as the JSON writer leaves out an empty element.
std::string IsaObject(const std::string& isa11 = "^", const std::string& isa12 = "00501",
                      const std::string& isa16 = ":", int skip = 0) {
    // Index i - 1 holds ISA position i. The texts are padded to the fixed widths of an ISA (10,
    // 10, 15 and 15 characters for positions 2, 4, 6 and 8), and IsaText repeats them: a value
    // changed here but not there makes the tests that compare whole documents fail.
    const std::vector<std::string> values = {"00", "          ", "00", "          ", "ZZ", "SENDER         ",
                                             "ZZ", "RECEIVER       ", "261215", "0448", isa11, isa12,
                                             "000000001", "0", "T", isa16};
    std::string object = "{";
    for (int i = 1; i <= 16; ++i) {
        // Positions start at 1, so the default of 0 leaves none of them out.
        if (i == skip) continue;
        // Until a first member is written the object is just "{", of size 1. Testing the size
        // instead of i == 1 keeps the commas right when position 1 is the one skipped.
        if (object.size() > 1) object += ",";
        // Appended piece by piece: "..." + std::to_string(i) inserts at the
        // front of a temporary, which GCC 12 for 32-bit targets takes for
        // an overlapping copy (a false -Wrestrict).
        object += "\"Element_";
        object += std::to_string(i);
        object += "\":\"";
        // The value is pasted in as JSON source, without escaping. A caller can therefore pass
        // "\\r", which arrives here as a backslash and an r, and have the writer read a carriage
        // return out of it. A plain quote in an argument would end the JSON string early.
        object += values[static_cast<std::size_t>(i - 1)];
        object += '"';
    }
    return object + "}";
}

// The ISA segment that IsaObject should become when both get the same first three arguments. The
// element separator and the terminator are arguments of this function alone, because the JSON
// names them outside its ISA object. With the defaults the segment is 106 characters long: 3 for
// the tag, 16 separators, 86 for the values and 1 terminator.
std::string IsaText(const std::string& isa11 = "^", const std::string& isa12 = "00501",
                    const std::string& isa16 = ":", char element = '*', char terminator = '~') {
    std::string text = "ISA";
    for (const char* v : {"00", "          ", "00", "          ", "ZZ", "SENDER         ", "ZZ", "RECEIVER       ",
                          "261215", "0448"})
        text += element + std::string(v);
    // ISA16 is the component separator itself, so with the defaults the segment ends in "*:~". The
    // sum starts with a std::string, which makes each "+" append; two chars added to each other
    // would give a number.
    return text + element + isa11 + element + isa12 + element + "000000001" + element + "0" + element + "T" +
           element + isa16 + terminator;
}

// One interchange whose single transaction set holds `body` (members of the
// transaction object, without braces).
std::string Document(const std::string& body, const std::string& isa = IsaObject()) {
    // The body stands between two commas, so it needs at least one member. It is plain text here:
    // a body may close the transaction object with "},{" and open another, and the SE and Model
    // below then belong to the last one opened. The counts given for SE, GE and IEA are what the
    // document holds; the writer puts its own in their place.
    return R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":)" + isa +
           R"(,"Groups":[{"GS":{"Code_1":"PO","Version_8":"005010"},"Transactions":[{"ST":{"Id_1":"850","Control_2":"0001"},)" +
           body + R"(,"SE":{"Count_1":"3","Control_2":"0001"},"Model":null}],"GE":{"Count_1":"1","Control_2":"1"}}],"IEA":{"Count_1":"1","Control_2":"000000001"}}])";
}

// One interchange object holding `rest` after its ISA.
std::string Interchange(const std::string& rest, const std::string& isa = IsaObject()) {
    // Gives a bare object, not an array. A case can use it as the root of a document as it is, or
    // join several with commas between "[" and "]".
    return R"({"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":)" + isa + "," + rest + "}";
}

// The X12 of Document(body): SE01 counts ST, the body's segments and SE.
std::string Expected(const std::string& body, const std::string& isa = IsaText()) {
    // Each '~' of the body ends one segment: "BEG*00~" gives 1 + 2 = 3, and so "SE*3*0001~". The
    // sum holds only while '~' appears in the body as a terminator and nowhere else, and while the
    // body belongs to a single transaction set.
    const auto segments = std::count(body.begin(), body.end(), '~') + 2;
    // Document's GS has members at positions 1 and 8, so six empty elements lie between them,
    // which takes the seven separators after PO. GE and IEA are fixed at one set and one group; a
    // case with more of either spells out its text instead of calling this.
    return isa + "GS*PO*******005010~ST*850*0001~" + body + "SE*" + std::to_string(segments) +
           "*0001~GE*1*1~IEA*1*000000001~";
}

// The document with another data element separator in its head.
std::string WithElementSeparator(std::string json, const std::string& separator) {
    const std::string head = R"("DataElementDelimiter":"*")";
    return json.replace(json.find(head), head.size(), R"("DataElementDelimiter":")" + separator + "\"");
}

// Document's transaction set followed by `item` in "Transactions".
std::string WithSecondSet(const std::string& item) {
    std::string json = Document(R"("BEG":{})");
    // The searched text is 13 characters long and ends with the brace that closes the transaction
    // object, so the item lands right after that object and before the "]" of Transactions.
    return json.insert(json.find(R"("Model":null})") + 13, "," + item);
}

// Document with `value` under the transaction set's "Model".
std::string WithModel(const std::string& value) {
    std::string json = Document(R"("BEG":{})");
    // The key with its quotes and colon takes 8 characters, and the 4 after it are the word null.
    // Both numbers depend on Document writing the member without spaces.
    return json.replace(json.find(R"("Model":null)") + 8, 4, value);
}

// Runs a whole document through a new writer, so nothing such as a remembered version or a failure
// carries over from one case to the next. The writer reads the JSON in place, and the reference
// keeps the caller's string, even a temporary one, alive until the text is returned.
std::string Build(const std::string& json, const std::string& postfix = "") {
    X12Writer writer(json);
    return writer.WriteToEnd(postfix);
}

// Turns a failure into a value, so that a table can hold it beside the JSON that causes it. The
// text of a successful build is dropped, since the refusal cases look at nothing but the message.
std::string FailureOf(const std::string& json) {
    try {
        Build(json);
    } catch (const std::exception& e) {
        // The message goes through MessageOf, not what(): a message can quote a tag that holds
        // NUL, and a C string would end there. The case for the tag "S\0E" compares text beyond
        // that character.
        return std::string(MessageOf(e));
    }
    // None of the expected messages starts with this text, so a document that is accepted by
    // mistake fails its case, and the output says why.
    return "<no failure>";
}

}  // namespace

// The names of JSON members carry the structure of the X12: the part before the first "_" is the
// segment tag, the number after it is the element position, and the length of the tag separates
// segments from loops. The writer tests below rest on these three rules.
TEST(WriterHelpers, NamesGiveTagsAndPositions) {
    EXPECT_EQ(WriterHelpers::GetSegmentTag("N1_2"), "N1");
    // A "_" at the very start cuts nothing off; otherwise the tag would be empty.
    EXPECT_EQ(WriterHelpers::GetSegmentTag("_N1"), "_N1");
    EXPECT_EQ(WriterHelpers::GetSegmentTag("PartyLoop"), "PartyLoop");
    // A name is a segment when its tag has at most three UTF-16 code units. "N1_Name" passes by
    // its tag N1 although the whole name is longer, and "LOOP_1" fails by the four letters of
    // LOOP. The two rows outside ASCII pin down the unit of the count: six bytes can be three
    // units, and two characters can be four.
    EXPECT_TRUE(WriterHelpers::IsSegment("REF"));
    EXPECT_TRUE(WriterHelpers::IsSegment("N1_Name"));
    EXPECT_TRUE(WriterHelpers::IsSegment(""));
    EXPECT_TRUE(WriterHelpers::IsSegment("\xC3\xA9\xC3\xA9\xC3\xA9"));  // three characters, six bytes
    EXPECT_FALSE(WriterHelpers::IsSegment("LOOP_1"));
    EXPECT_FALSE(WriterHelpers::IsSegment("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));  // two characters, four units

    // The position is read from all the text after the first "_". White space around the number, a
    // sign and leading zeros are accepted, so "A_007" gives 7. "A_B_3" is refused because the text
    // is "B_3", "_1" because nothing stands before its "_", and "A_99999999999" because the number
    // does not fit an int.
    struct Case {
        const char* name;
        int position;  // -1: refused
    } cases[] = {{"Date_5", 5}, {"Name_12", 12}, {"A_ 7 ", 7}, {"A_+3", 3}, {"A_-2", -2}, {"A_007", 7},
                 {"A_B_3", -1}, {"A", -1},      {"_1", -1},    {"A_", -1},  {"A_1x", -1}, {"A_99999999999", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One accepted row has a negative position, so the sign alone cannot mark a refusal and
        // the name has to be tested as well. The helper hands -2 back; the range from 0 to 99 is
        // enforced when a segment is written, as the case of "A_-2147483648" in RefusedDocuments
        // shows. Another negative row that should be accepted must be added to this condition.
        if (c.position < 0 && std::string(c.name) != "A_-2") {
            try {
                WriterHelpers::GetElementPosition(c.name);
                // Reached when no exception came. It records the failure without leaving the test,
                // so the remaining names are still tried. An exception of a type not derived from
                // std::runtime_error is not caught here and fails the test as a whole.
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string("Invalid element ") + c.name +
                                                     ": its name holds no position (a whole number after its "
                                                     "first \"_\")");
            }
        } else {
            EXPECT_EQ(WriterHelpers::GetElementPosition(c.name), c.position);
        }
    }
}

// Each row: members of one transaction set and the segments they give.
TEST(X12Writer, SegmentsFromMemberNames) {
    struct Case {
        // Shown by SCOPED_TRACE when the row fails. It is the only thing that tells one row from
        // another in the output, so keep it distinct.
        const char* what;
        // Put between the ST and the SE by Document, so it must be one or more members without
        // outer braces.
        std::string body;
        // The body's segments with their terminators, and nothing of the envelope. Expected adds
        // the rest and derives SE01 from the number of '~' in it.
        std::string x12;
    };
    // A position in a member's name decides how many separators come before its value. In the
    // first row B_2 is followed by E_5, so three separators are written and positions 3 and 4 stay
    // empty: "SA***20261215". Components follow the same rule with ":", which is why a composite
    // at position 4 holding just components 2 and 3 gives "x***:b:c". For A_99 all 99 separators
    // come before the "z".
    const std::vector<Case> cases = {
        {"gaps become empty elements", R"("BEG":{"A_1":"00","B_2":"SA","E_5":"20261215"})", "BEG*00*SA***20261215~"},
        {"a segment without members is its tag", R"("BEG":{})", "BEG~"},
        {"an array of strings is a repetition", R"("BEG":{"A_1":"x","B_2":["a","b","c"]})", "BEG*x*a^b^c~"},
        {"a composite with only components 2 and 3", R"("REF":{"A_1":"x","C_4":{"Q_2":"b","R_3":"c"}})",
         "REF*x***:b:c~"},
        {"an array of composites", R"("REF":{"C_1":[{"Q_1":"a","R_2":"b"},{"Q_1":"c","R_3":"d"}]})",
         "REF*a:b^c::d~"},
        {"a repeated component keeps its repetition separator",
         R"("REF":{"C_1":{"Q_1":["a","b"],"R_2":"c","S_3":["d","e"]}})", "REF*a^b:c:d^e~"},
        {"an array of segments", R"("REF":[{"A_1":"a"},{"A_1":"b"}])", "REF*a~REF*b~"},
        {"loops are containers", R"("PartyLoop":[{"N1":{"A_1":"ST"},"N3":{"A_1":"x"}},{"N1":{"A_1":"BT"}}])",
         "N1*ST~N3*x~N1*BT~"},
        {"segment names may carry a text after the tag", R"("N1_Name":{"A_1":"a"})", "N1*a~"},
        {"null leaves its place empty", R"("BEG":{"A_1":"a","B_2":null,"D_4":"d"})", "BEG*a***d~"},
        // Only a composite is cut at the component separator.
        {"a simple element may hold the component separator", R"("BEG":{"A_1":"PO:1001","B_2":["a:b","c"]})",
         "BEG*PO:1001*a:b^c~"},
        {"the largest position", R"("BEG":{"A_99":"z"})", "BEG" + std::string(99, '*') + "z~"},
        {"escaped text is written decoded", R"("MSG":{"A_1":"\u0026 caf\u00E9 \"q\""})", "MSG*& caf\xC3\xA9 \"q\"~"},
        // A reader trims line breaks only where they end a segment's text.
        {"a line break inside the segment's text", R"("BEG":{"A_1":"a\r\n","B_2":"b"})", "BEG*a\r\n*b~"},
        {"a line break before an empty last element", R"("BEG":{"A_1":"a\n","B_2":""})", "BEG*a\n*~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The envelope takes part in the comparison, so a row also proves that SE01 counts the
        // segments its members produced: two for the array of REF objects, three for the loop that
        // occurs twice.
        EXPECT_EQ(Build(Document(c.body)), Expected(c.x12));
    }
}

// The head and the shapes of whole documents.
TEST(X12Writer, DocumentShapes) {
    // The simplest body, used for the rows that change how the document is wrapped. Several
    // different spellings of it have to give the same expected text.
    const std::string body = R"("BEG":{"A_1":"00"})";
    const std::string plain = Document(body);
    const std::string expected = Expected("BEG*00~");
    struct Case {
        const char* what;
        std::string json;
        std::string x12;
    };
    // Cuts off the "[" and the "]", which leaves the one interchange object as the root.
    const std::string root = plain.substr(1, plain.size() - 2);
    // TA1 stands in both places it may take outside the transaction sets: as a member of the
    // interchange right after the ISA, and alone in an object among the groups. Neither is a
    // group, so the IEA of this document comes out with the count 0.
    const std::string ta1 = R"({"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":)" + IsaObject() +
                            R"(,"TA1":{"A_1":"000000001","E_5":"000"},"Groups":[{"TA1":{"A_1":"2"}}],"IEA":{"A_1":"0"}})";
    // Differs from the first interchange in all of its delimiters, to show that they are taken
    // anew from each head and ISA. The composite at position 3 must be joined with ">" and follow
    // an empty element 2, which gives "GS|PO||a>b!".
    const std::string secondHead = R"({"SegmentDelimiter":"!","DataElementDelimiter":"|","ISA":)" +
                                   IsaObject("U", "00401", ">") +
                                   R"(,"Groups":[{"GS":{"A_1":"PO","C_3":{"X_1":"a","Y_2":"b"}}}]})";
    std::string longNames = plain;
    // After the insertion the same "Element_" stands at at + 290 and ends before at + 298, so
    // searching on from at + 300 passes it and finds the next one. Searching from a smaller
    // offset, up to at + 290, would find the same name again and the loop would not end. The
    // sixteen names grow by 290 characters each, 4640 in all, and their positions still come after
    // the first "_".
    for (std::size_t at = longNames.find("Element_"); at != std::string::npos; at = longNames.find("Element_", at + 300))
        longNames.insert(at, std::string(290, 'L'));
    // The row with a TA1 among the transactions uses a body that closes one set, adds an object of
    // its own for the TA1 and opens a second ST, which the end of Document completes. Its GE01 is
    // 2, since the TA1 is no transaction set. In the row without ISA element 5 the place stays
    // empty, seen as "**SENDER", and elements 11 and 16 are still found because their names carry
    // the position.
    const std::vector<Case> cases = {
        {"an array of interchanges", plain, expected},
        {"a TA1 among the transactions",
         Document(R"("BEG":{"A_1":"x"},"SE":{},"Model":null},{"TA1":{"A_1":"000000001","B_2":"A"}},)"
                  R"({"ST":{"A_1":"850","B_2":"1"})"),
         IsaText() + "GS*PO*******005010~ST*850*0001~BEG*x~SE*3~TA1*000000001*A~ST*850*1~SE*2*0001~GE*2*1~"
                     "IEA*1*000000001~"},
        {"a root object", root, expected},
        {"a byte-order mark is passed over", "\xEF\xBB\xBF" + plain, expected},
        {"white space between tokens", "[ {\n\"SegmentDelimiter\" : \"~\" ,\r\n\t" + plain.substr(plain.find("\"DataElementDelimiter\"")), expected},
        {"a head longer than any block", longNames, expected},
        {"an ISA missing a member keeps its delimiters by position", Document(body, IsaObject("^", "00501", ":", 5)),
         Expected("BEG*00~", "ISA*00*          *00*          **SENDER         *ZZ*RECEIVER       *261215*0448*^*"
                             "00501*000000001*0*T*:~")},
        {"TA1 as an interchange member and inside Groups", "[" + ta1 + "]",
         IsaText() + "TA1*000000001****000~TA1*2~IEA*0~"},
        {"each interchange with its own delimiters", "[" + ta1 + "," + secondHead + "]",
         IsaText() + "TA1*000000001****000~TA1*2~IEA*0~" + IsaText("U", "00401", ">", '|', '!') + "GS|PO||a>b!"},
        {"Model strings and delimiters of later interchanges pass",
         R"([{"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":)" + IsaObject() +
             R"(,"Groups":[{"Transactions":[{"ST":{"A_1":"1","B_2":"1","C_3":"v"},"Model":"M1"}]}],)"
             R"("SegmentDelimiter":"~"}])",
         IsaText() + "ST*1*1*v~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Build(c.json), c.x12);
    }
}

// The trailers' counts are counted as the segments are written, whatever
// the document holds in their element 1 and whether or not it holds one.
TEST(X12Writer, TrailersCarryTrueCounts) {
    // The transaction sets take their version from element 8 of the GS
    // ("V_8"), as a reader of the X12 needs.
    const std::string set = R"({"ST":{"A_1":"850","B_2":"0001"},"BEG":{"A_1":"00"},"SE":{"A_1":"3","B_2":"0001"}})";
    // Rows hold a whole JSON document here, because the trailers under test lie outside the part
    // that Document lets a case choose.
    struct Case {
        const char* what;
        std::string json;
        std::string x12;  // after the ISA
    };
    // SE counts the segments from its ST to itself, GE the transaction sets and IEA the GS
    // segments. Without headers this gives ST, BEG, REF and SE = 4, then "GE*1" for the one set,
    // but "IEA*0" since no GS was written. The count takes the place of any member at position 1,
    // whatever its shape or its order among the others: "B_2" before "A_1" still gives "SE*2*x". A
    // member at position 0 keeps its value, which is written after the count.
    const std::vector<Case> cases = {
        {"count members missing",
         Interchange(R"("Groups":[{"GS":{"A_1":"PO","V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},)"
                     R"("BEG":{"A_1":"00"},)"
                     R"("SE":{"B_2":"0001"}}],"GE":{"B_2":"1"}}],"IEA":{"B_2":"000000001"})"),
         "GS*PO*******v~ST*850*1~BEG*00~SE*3*0001~GE*1*1~IEA*1*000000001~"},
        {"empty trailers",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{}}],)"
                     R"("GE":{}}],"IEA":{})"),
         "GS********v~ST*850*1~SE*2~GE*1~IEA*1~"},
        {"wrong counts, the count member last, written as 01, a composite, an array",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{"B_2":"x",)"
                     R"("A_1":"9"}},)"
                     R"({"ST":{"A_1":"850","B_2":"1"},"SE":{"A_01":"9","B_2":"y"}}],"GE":{"A_1":{"X_1":"9",)"
                     R"("Y_2":"8"},"B_2":"1"}}],)"
                     R"("IEA":{"A_1":["7","8"],"B_2":"1"})"),
         "GS********v~ST*850*1~SE*2*x~ST*850*1~SE*2*y~GE*2*1~IEA*1*1~"},
        {"the count member between later ones",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{"B_2":"x",)"
                     R"("A_1":"9","C_3":"z"}}],)"
                     R"("GE":{}}],"IEA":{})"),
         "GS********v~ST*850*1~SE*2*x*z~GE*1~IEA*1~"},
        {"a member at position 0 before the count member",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{"X_0":"a",)"
                     R"("A_1":"9","B_2":"y"}}],)"
                     R"("GE":{}}],"IEA":{})"),
         "GS********v~ST*850*1~SE*2*a*y~GE*1~IEA*1~"},
        {"segments of loops and arrays count one each",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},)"
                     R"("REF":[{"A_1":"a"},{"A_1":"b"}],)"
                     R"("Loop":[{"N1":{"A_1":"x"},"N3":{"A_1":"y"}},{"N1":{"A_1":"z"}}],"SE":{"A_1":"1"}}],)"
                     R"("GE":{}}],"IEA":{})"),
         "GS********v~ST*850*1~REF*a~REF*b~N1*x~N3*y~N1*z~SE*7~GE*1~IEA*1~"},
        {"TA1 segments count for nothing",
         Interchange(R"("TA1":{"A_1":"0"},"Groups":[{"TA1":{"A_1":"1"}},{"GS":{"V_8":"v"},"Transactions":[)"
                     R"({"TA1":{"A_1":"2"}},{"ST":{"A_1":"850","B_2":"1"},"SE":{}},{"TA1":{"A_1":"3"}}],"GE":{}}],)"
                     R"("IEA":{})"),
         "TA1*0~TA1*1~GS********v~TA1*2~ST*850*1~SE*2~TA1*3~GE*1~IEA*1~"},
        {"each group and interchange counts afresh",
         "[" + Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[)" + set + R"(],"GE":{}},)" +
                           R"({"GS":{"V_8":"v"},"Transactions":[)" + set + "," + set + R"(],"GE":{}}],"IEA":{})") +
             "," + Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[)" + set + R"(],"GE":{}}],"IEA":{})") +
             "]",
         "GS********v~ST*850*0001~BEG*00~SE*3*0001~GE*1~GS********v~ST*850*0001~BEG*00~SE*3*0001~ST*850*0001~"
         "BEG*00~SE*3*0001~GE*2~IEA*2~" + IsaText() + "GS********v~ST*850*0001~BEG*00~SE*3*0001~GE*1~IEA*1~"},
        {"trailers without headers count what their container holds",
         Interchange(R"("Groups":[{"Transactions":[{"ST":{"A_1":"850","B_2":"1","C_3":"v"},"BEG":{"A_1":"00"},)"
                     R"("REF":{"A_1":"x"},)"
                     R"("SE":{}}],"GE":{}}],"IEA":{})"),
         "ST*850*1*v~BEG*00~REF*x~SE*4~GE*1~IEA*0~"},
        {"an interchange object without ISA counts its groups",
         "[" + Interchange(R"("IEA":{})") + R"(,{"Groups":[{"GS":{},"GE":{}},{"GS":{},"GE":{}}],"IEA":{}}])",
         "IEA*0~GS~GE*0~GS~GE*0~IEA*2~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Build(c.json), IsaText() + c.x12);
        // One segment per Write, as a merge takes them, gives the same.
        X12Writer writer(c.json);
        // The segments are collected by hand because this loop makes no use of WriteToEnd.
        // Counting must therefore happen inside Write; if it were done by WriteToEnd, the trailers
        // here would differ from those of Build.
        std::string merged;
        while (writer.Write()) merged += writer.Segment();
        EXPECT_EQ(merged, IsaText() + c.x12);
    }
}

// The envelope out of order as a reader takes it: with status 0, and into
// the same JSON. Each builds, to the segments as they stand.
TEST(X12Writer, EnvelopeOrdersAReaderTakes) {
    // A finished interchange whose delimiters are "~" and "*". The rows that put an object without
    // ISA behind it repeat exactly these two, since with others the next segment would be refused:
    // a reader learns delimiters from an ISA alone.
    const std::string ended = Interchange(R"("Groups":[],"IEA":{})");
    struct Case {
        const char* what;
        std::string json;
        std::string x12;  // after the first ISA
    };
    // The version in element 8 of a GS stays in force after its GE, and even after the next ISA:
    // the row with two interchanges has an ST without element 3 and without a GS of its own, and
    // it is written because the "v" from before still counts. A transaction set may also stay open
    // at the end of the document, though not before another ST or GS, as RefusedDocuments shows.
    const std::vector<Case> cases = {
        {"a GE without GS", Interchange(R"("Groups":[{"Transactions":[],"GE":{}}],"IEA":{})"), "GE*0~IEA*0~"},
        {"a GS twice", Interchange(R"("Groups":[{"GS":{},"Transactions":[]},{"GS":{},"Transactions":[]}],"IEA":{})"),
         "GS~GS~IEA*2~"},
        {"no GE and no IEA",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{}}]}])"),
         "GS********v~ST*850*1~SE*2~"},
        {"a GS after IEA, in an interchange object without ISA",
         "[" + ended + R"(,{"SegmentDelimiter":"~","DataElementDelimiter":"*","Groups":[{"GS":{}}]}])",
         "IEA*0~GS~"},
        {"an IEA twice", "[" + ended + R"(,{"SegmentDelimiter":"~","DataElementDelimiter":"*","Groups":[],"IEA":{}}])",
         "IEA*0~IEA*0~"},
        {"a TA1 after IEA, the member of an interchange object without ISA",
         "[" + ended + R"(,{"SegmentDelimiter":"~","DataElementDelimiter":"*","TA1":{"A_1":"1"},"Groups":[]}])",
         "IEA*0~TA1*1~"},
        {"an ST after GE, in a group object without GS",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[],"GE":{}},)"
                     R"({"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{}}]}])"),
         "GS********v~GE*0~ST*850*1~SE*2~"},
        {"a transaction set left open at the end (a cut input)",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},)"
                     R"("BEG":{"A_1":"00"}}]}])"),
         "GS********v~ST*850*1~BEG*00~"},
        {"an ST with its version and no GS",
         Interchange(R"("Groups":[{"Transactions":[{"ST":{"A_1":"850","B_2":"1","C_3":"v"},"SE":{}}]}])"),
         "ST*850*1*v~SE*2~"},
        {"an ST taking the version of the GS of an earlier interchange",
         "[" + Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[],"GE":{}}],"IEA":{})") + "," +
             Interchange(R"("Groups":[{"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{}}]}])") + "]",
         "GS********v~GE*0~IEA*1~" + IsaText() + "ST*850*1~SE*2~"},
        {"ST and SE in arrays of one, as a template repeating them gives",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":[{"A_1":"850","B_2":"1"}],"SE":[{}]}]}])"),
         "GS********v~ST*850*1~SE*2~"},
        {"TA1 objects between groups and between transaction sets",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"SE":{}},)"
                     R"({"TA1":{"A_1":"1"}}],)"
                     R"("GE":{}},{"TA1":{"A_1":"2"}}],"IEA":{})"),
         "GS********v~ST*850*1~SE*2~TA1*1~GE*1~TA1*2~IEA*1~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Expects the counts of the trailers as well: two GS without a GE between them still give
        // "IEA*2", and a GE that follows no ST gives "GE*0".
        EXPECT_EQ(Build(c.json), IsaText() + c.x12);
    }
}

TEST(X12Writer, PostfixFollowsEverySegment) {
    const std::string json = Document(R"("BEG":{"A_1":"00"})");
    std::string expected;
    // Walks the expected text from one '~' to the next and adds the postfix behind each. The
    // variable end gets its value in the condition, before the body or the step reads it, and the
    // loop stops when find gives npos. The document has seven segments, from ISA to IEA, so the
    // line break appears seven times, the last one at the very end of the text.
    for (std::size_t start = 0, end; (end = Expected("BEG*00~").find('~', start)) != std::string::npos; start = end + 1)
        expected += Expected("BEG*00~").substr(start, end + 1 - start) + "\r\n";
    EXPECT_EQ(Build(json, "\r\n"), expected);
    // An empty postfix must leave the plain text, with nothing between the segments.
    EXPECT_EQ(Build(json, ""), Expected("BEG*00~"));
}

// The postfix follows every segment, so a long one makes the text many
// times its document: the bound on the text is tested as it grows, and the
// write stops before the text passes it (build's bound is what an int
// length can hand back, 2 GiB).
TEST(X12Writer, TextPastItsBoundIsRefusedAsItGrows) {
    // Nine segments come out of this: ISA, GS, ST, BEG, two REF, SE, GE and IEA.
    const std::string json = Document(R"("BEG":{"A_1":"00"},"REF":[{"A_1":"a"},{"A_1":"b"}])");
    // Much longer than any of the segments, so that the postfix makes up nearly all of the text.
    // The segments take 189 bytes together and the nine postfixes 9000, which makes 9189 in all.
    const std::string postfix(1000, '\n');
    const std::size_t whole = Build(json, postfix).size();
    // The bounds stop the write at different points. 0 and 50 are passed by the ISA itself, which
    // has 106 bytes. With 3000, the first two segments and their postfixes take 2125 bytes and the
    // third would pass the bound. With whole - 1, a single byte is missing at the end.
    for (const std::size_t bound : {std::size_t{0}, std::size_t{50}, std::size_t{3000}, whole - 1}) {
        SCOPED_TRACE(bound);
        X12Writer writer(json);
        // A new buffer for every bound, because its size after the refusal is part of what is
        // tested.
        ByteBuffer out;
        try {
            writer.WriteToEnd(postfix, out, bound);
            ADD_FAILURE() << "not refused";
        } catch (const std::length_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The result is larger than " + std::to_string(bound) + " bytes and cannot be returned.");
        }
        // At most the one segment that passed it was written past the bound.
        EXPECT_LE(out.Size(), bound + 200);
    }
    X12Writer writer(json);
    ByteBuffer out;
    // The bound is inclusive: a text of exactly that size is written in full.
    writer.WriteToEnd(postfix, out, whole);
    EXPECT_EQ(out.Size(), whole);
    X12Writer bare(json);
    ByteBuffer text;
    // Without a postfix the bound must hold too. The ISA alone is longer than 10 bytes.
    EXPECT_THROW(bare.WriteToEnd("", text, 10), std::length_error);
}

// Every refusal names its cause; none writes a part of a segment.
TEST(X12Writer, RefusedDocuments) {
    // The start of an interchange object, up to the value of its ISA. A row adds an ISA object or
    // something else in its place, and has to close the brace itself.
    const std::string head = R"({"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":)";
    const std::string versionInArray = [] {
        // Copied into a variable of its own, so that the position from find and the call to
        // replace refer to the same string.
        std::string isa = IsaObject();
        // The searched text is 7 characters long with its quotes. It becomes an array holding the
        // same string, so the shape is the only thing wrong with the element.
        return isa.replace(isa.find(R"("00501")"), 7, R"(["00501"])");
    }();
    struct Case {
        const char* what;
        // Most rows change one thing in a document that would otherwise build, so that no other
        // refusal can come first.
        std::string json;
        std::string message;  // the start of the failure's message
    };
    // Some rows change the envelope by searching Document's text. The search for the ST's control
    // number includes the "BEG" behind it, because the SE holds the same value, and the 6
    // characters replaced are the number with its quotes. In the row about the header window 6
    // letters of the 106-character ISA give way to 1000, which makes the 1100 in its message. The
    // document cut after 300 characters ends inside its ISA object.
    const std::vector<Case> cases = {
        {"a root of another kind", "[1]", "Invalid JSON"},
        {"an empty array", "[]", "Invalid JSON"},
        {"no segment terminator", R"({"DataElementDelimiter":"*"})", "Missing SegmentDelimiter"},
        {"a terminator of two characters", R"({"SegmentDelimiter":"~~"})", "Invalid SegmentDelimiter"},
        {"a terminator that is no string", R"({"SegmentDelimiter":1})", "Invalid SegmentDelimiter"},
        {"no element separator", R"({"SegmentDelimiter":"~","ISA":{}})", "Missing DataElementDelimiter"},
        {"an empty element separator", R"({"SegmentDelimiter":"~","DataElementDelimiter":""})",
         "Invalid DataElementDelimiter"},
        // Every element separator would end the segment.
        {"a terminator equal to the element separator",
         R"({"SegmentDelimiter":"*","DataElementDelimiter":"*","ISA":)" + IsaObject() + "}",
         "Invalid SegmentDelimiter"},
        {"a later interchange whose terminator is its element separator",
         "[" + head + IsaObject() + R"(},{"SegmentDelimiter":"|","DataElementDelimiter":"|","ISA":)" +
             IsaObject() + "}]",
         "Invalid SegmentDelimiter"},
        {"an element separator of code 0", R"({"SegmentDelimiter":"~","DataElementDelimiter":"\u0000","ISA":)" +
                                               IsaObject() + "}",
         "Invalid element separator"},
        {"an ISA without ISA16", head + IsaObject("^", "00501", ":", 16) + "}", "Invalid component separator"},
        {"an ISA without ISA11", head + IsaObject("^", "00501", ":", 11) + "}", "Invalid repetition separator"},
        {"an ISA16 of two characters", head + IsaObject("^", "00501", "::") + "}", "Invalid component separator"},
        {"no ISA at all", R"({"SegmentDelimiter":"~","DataElementDelimiter":"*","Groups":[]})",
         "Invalid component separator"},
        {"a later interchange without ISA16",
         "[" + head + IsaObject() + "}," + head + IsaObject("^", "00501", ":", 16) + "}]",
         "Invalid component separator"},
        {"a position past 99", Document(R"("BEG":{"A_100":"x"})"), "Invalid element A_100: its position is not one from 0 to 99"},
        {"a position that would pad gigabytes", Document(R"("BEG":{"X_2147483647":"x"})"),
         "Invalid element X_2147483647"},
        {"a negative position before a positive one", Document(R"("BEG":{"A_-2147483648":"x","B_99":"y"})"),
         "Invalid element A_-2147483648"},
        {"a member without a position", Document(R"("BEG":{"Purpose":"x"})"), "Invalid element Purpose: its name holds no position"},
        // A host's JSON tool may reorder members (sorting them, say): written
        // in document order, each value would land at another position.
        {"positions out of order", Document(R"("BEG":{"C_3":"c","A_1":"a"})"), "Invalid element A_1"},
        {"a position given twice", Document(R"("BEG":{"A_1":"a","B_1":"b"})"), "Invalid element B_1"},
        {"components out of order", Document(R"("REF":{"C_1":{"R_2":"b","Q_1":"a"}})"), "Invalid element Q_1"},
        {"a position 0 after others", Document(R"("BEG":{"A_1":"a","X_0":"x"})"), "Invalid element X_0"},
        {"a loop named like a segment", Document(R"("LP":[{"N1":{"A_1":"x"}}])"), "Invalid element N1"},
        {"a string outside any segment", Document(R"("Note":"x")"),
         "Invalid JSON - property name Note was not expected"},
        {"a repetition without a repetition separator",
         Document(R"("BEG":{"A_1":["a","b"]})", IsaObject("U", "00401")), "Invalid repetition separator"},
        {"a further composite without a repetition separator",
         Document(R"("REF":{"C_1":[{"Q_1":"a"},{"Q_1":"b"}]})", IsaObject("U", "00401")),
         "Invalid repetition separator"},
        // Where reading the X12 back would cut the value; the message names
        // the member and the delimiter.
        {"a value holding the element separator", Document(R"("BEG":{"A_1":"a*b"})"),
         "Invalid value of A_1: it holds the data element separator '*' (U+002A)"},
        {"a value holding the terminator", Document(R"("BEG":{"A_1":"a~"})"),
         "Invalid value of A_1: it holds the segment terminator '~' (U+007E)"},
        {"a component holding the component separator", Document(R"("REF":{"C_1":{"Q_1":"a:b"}})"),
         "Invalid value of Q_1: it holds the component separator ':' (U+003A)"},
        {"a repeated component holding the component separator", Document(R"("REF":{"C_1":{"Q_1":["a","b:c"]}})"),
         "Invalid value of Q_1: it holds the component separator"},
        {"a value holding the repetition separator", Document(R"("BEG":{"A_1":"a^b"})"),
         "Invalid value of A_1: it holds the repetition separator '^' (U+005E)"},
        // A value is searched eight bytes a step: a delimiter first in the
        // last, partial step.
        {"a delimiter first in a value of seven bytes", Document(R"("BEG":{"A_1":"~BCDEFG"})"),
         "Invalid value of A_1: it holds the segment terminator"},
        {"a delimiter first after a whole step", Document(R"("BEG":{"A_1":"PO-10001~23"})"),
         "Invalid value of A_1: it holds the segment terminator"},
        {"a long value holding a delimiter past its first bytes",
         Document(R"("BEG":{"A_1":")" + std::string(40, 'x') + R"(~"})"),
         "Invalid value of A_1: it holds the segment terminator"},
        {"a value holding a control-character separator",
         WithElementSeparator(Document(R"("BEG":{"A_1":"a\u001Db"})"), "\\u001D"),
         "Invalid value of A_1: it holds the data element separator (U+001D)"},
        {"a value holding a separator outside the BMP",
         WithElementSeparator(Document(R"("BEG":{"A_1":"a\uD83D\uDE00b"})"), "\\uD83D\\uDE00"),
         "Invalid value of A_1: it holds the data element separator (U+1F600)"},
        {"a tag holding a delimiter", Document(R"("B*":{"A_1":"a"})"),
         "Invalid segment B*: its tag holds the data element separator"},
        // A reader keeps no control character or white space in a tag (and
        // trims it before one).
        {"a tag of a line feed", Document(R"("\n":{"A_1":"a"})"),
         "Invalid segment \n: its tag holds a control character (U+000A), which does not read back as that tag"},
        {"a tag holding a tab", Document(R"("SE\t":{})"),
         "Invalid segment SE\t: its tag holds a control character (U+0009)"},
        {"a tag holding NUL", Document(R"("S\u0000E":{})"),
         "Invalid segment S\0E: its tag holds a control character (U+0000)"s},
        {"a tag holding ESC", Document(R"("C\u001BT":{})"),
         "Invalid segment C\x1BT: its tag holds a control character (U+001B)"},
        {"a tag holding a C1 control", Document(R"("C\u0085T":{})"),
         "Invalid segment C\xC2\x85T: its tag holds a control character (U+0085)"},
        {"a tag after a space", Document(R"(" SE":{})"),
         "Invalid segment  SE: its tag holds white space (U+0020), which does not read back as that tag"},
        {"a tag before a space", Document(R"("CT ":{})"), "Invalid segment CT : its tag holds white space (U+0020)"},
        {"a tag after a no-break space", Document(R"("\u00A0CT":{})"),
         "Invalid segment \xC2\xA0" "CT: its tag holds white space (U+00A0)"},
        {"a tag after a line separator", Document(R"("\u2028CT":{})"),
         "Invalid segment \xE2\x80\xA8" "CT: its tag holds white space (U+2028)"},
        {"a tag holding an ideographic space", Document(R"("C\u3000T":{})"),
         "Invalid segment C\xE3\x80\x80T: its tag holds white space (U+3000)"},
        // A reader trims CR and LF before a segment's terminator.
        {"a last value ending in LF", Document(R"("BEG":{"A_1":"00","E_5":"20261215\n"})"),
         "Invalid value of E_5: it ends its segment with a line break (U+000A), which a reader trims"},
        {"a last value ending in CR", Document(R"("BEG":{"C_3":"PO-1001\r"})"),
         "Invalid value of C_3: it ends its segment with a line break (U+000D), which a reader trims"},
        {"a last value ending in CR LF", Document(R"("BEG":{"C_3":"PO-1001\r\n"})"),
         "Invalid value of C_3: it ends its segment with a line break (U+000A)"},
        {"a last component ending in LF", Document(R"("REF":{"C_1":{"Q_1":"a","R_2":"\n"}})"),
         "Invalid value of R_2: it ends its segment with a line break (U+000A)"},
        {"a last repetition ending in CR", Document(R"("BEG":{"A_1":["a","b\r"]})"),
         "Invalid value of A_1: it ends its segment with a line break (U+000D)"},
        {"an envelope value ending in LF",
         Document(R"("BEG":{})").replace(Document(R"("BEG":{})").find(R"("0001"},"BEG")"), 6, R"("0001\n")"),
         "Invalid value of Control_2: it ends its segment with a line break (U+000A)"},
        // A reader takes no letter or digit for a delimiter, and refuses an
        // ISA holding a line break; a digit would also cut the counts.
        {"a digit for the element separator", WithElementSeparator(Document(R"("BEG":{})"), "3"),
         "Invalid DataElementDelimiter: the data element separator '3' (U+0033) is a letter or digit"},
        {"a letter for the terminator",
         R"({"SegmentDelimiter":"Q","DataElementDelimiter":"*","ISA":)" + IsaObject() + "}",
         "Invalid SegmentDelimiter: the segment terminator 'Q' (U+0051) is a letter or digit"},
        {"a letter for the component separator", head + IsaObject("^", "00501", "Z") + "}",
         "Invalid value of Element_16: the component separator 'Z' (U+005A) is a letter or digit"},
        {"a letter outside ASCII for the component separator", head + IsaObject("^", "00501", "\u00E9") + "}",
         "Invalid value of Element_16: the component separator (U+00E9) is a letter or digit"},
        {"a decimal digit outside ASCII for a later terminator",
         "[" + head + IsaObject() + R"(},{"SegmentDelimiter":"\u0663","DataElementDelimiter":"*","ISA":)" +
             IsaObject() + "}]",
         "Invalid SegmentDelimiter: the segment terminator (U+0663) is a letter or digit"},
        {"a line break for the element separator", WithElementSeparator(Document(R"("BEG":{})"), "\\n"),
         "Invalid DataElementDelimiter: the data element separator (U+000A) is a line break"},
        {"a line break for the component separator", head + IsaObject("^", "00501", "\\r") + "}",
         "Invalid value of Element_16: the component separator (U+000D) is a line break"},
        {"a line break in an ISA value", Document(R"("BEG":{})", IsaObject("^", "00501\\n")),
         "Invalid value of Element_12: it holds a line break (U+000A)"},
        {"an ISA past the reader's header window",
         Document(R"("BEG":{})", IsaObject().replace(IsaObject().find("SENDER "), 6, std::string(1000, 'S'))),
         "Invalid segment ISA: it is 1100 characters long"},
        // The ISA has no composites: its components would run together.
        {"an object in an ISA element",
         Document(R"("BEG":{})", IsaObject().replace(IsaObject().find(R"("00")"), 4, R"({"A_1":"b","B_2":"c"})")),
         "Invalid value of Element_1: an object where text belongs"},
        // A value's text is a string; written as nothing, anything else
        // would be lost without a word.
        {"a number for a value", Document(R"("BEG":{"A_1":"00","B_3":1001})"),
         "Invalid value of B_3: a number where text belongs"},
        {"true for a value", Document(R"("BEG":{"A_1":true})"), "Invalid value of A_1: true where text belongs"},
        {"false for a component", Document(R"("REF":{"C_1":{"Q_1":false}})"),
         "Invalid value of Q_1: false where text belongs"},
        {"a number among repetitions", Document(R"("BEG":{"A_1":["a",2]})"),
         "Invalid value of A_1: a number where text belongs"},
        {"a number in an ISA element",
         Document(R"("BEG":{})", IsaObject().replace(IsaObject().find(R"("000000001")"), 11, "1")),
         "Invalid value of Element_13: a number where text belongs"},
        {"an object for a component", Document(R"("REF":{"C_1":{"Q_1":{"X_1":"a"}}})"),
         "Invalid value of Q_1: an object where text belongs"},
        {"an object among a component's repetitions", Document(R"("REF":{"C_1":{"Q_1":["a",{"X_1":"b"}]}})"),
         "Invalid value of Q_1: an object where text belongs"},
        {"an array in an array of repetitions", Document(R"("BEG":{"A_1":["a",["b"]]})"),
         "Invalid value of A_1: an array where text belongs"},
        {"an array among a component's repetitions", Document(R"("REF":{"C_1":{"Q_1":["a",["b"]]}})"),
         "Invalid value of Q_1: an array where text belongs"},
        {"a number for a segment", Document(R"("BEG":1001)"), "Invalid JSON - property name BEG was not expected"},
        {"a number for a later interchange's terminator",
         "[" + head + IsaObject() + R"(},{"SegmentDelimiter":7,"DataElementDelimiter":"*","ISA":)" + IsaObject() +
             "}]",
         "Invalid SegmentDelimiter"},
        // An array outside a segment holds objects: anything else among
        // interchanges, groups, transaction sets, loops or segments would be
        // dropped without a word.
        {"a number among the transaction sets", WithSecondSet("1"),
         "Invalid item of Transactions: a number where an object belongs"},
        {"true among the transaction sets", WithSecondSet("true"),
         "Invalid item of Transactions: true where an object belongs"},
        {"a string among the transaction sets", WithSecondSet(R"("x")"),
         "Invalid item of Transactions: a string where an object belongs"},
        {"an array among the transaction sets", WithSecondSet("[]"),
         "Invalid item of Transactions: an array where an object belongs"},
        {"null among the transaction sets", WithSecondSet("null"),
         "Invalid item of Transactions: null where an object belongs"},
        {"an array among the groups", [] {
             // Built in a lambda called on the spot, because the position must be searched in the
             // same string that is then changed.
             std::string json = Document(R"("BEG":{})");
             // The searched text is 10 characters long and ends with the "[", so the empty array
             // becomes the first item, before the valid group. The refusal therefore has to come
             // at the item itself, before the group behind it is read.
             return json.insert(json.find(R"("Groups":[)") + 10, "[],");
         }(),
         "Invalid item of Groups: an array where an object belongs"},
        {"null among the interchanges", "[" + head + IsaObject() + "},null]",
         "Invalid item of the document: null where an object belongs"},
        {"an array among a loop's occurrences", Document(R"("PartyLoop":[[{"N1":{"A_1":"x"}}]])"),
         "Invalid item of PartyLoop: an array where an object belongs"},
        {"a string after a run of segments", Document(R"("REF":[{"A_1":"x"},"y"])"),
         "Invalid item of REF: a string where an object belongs"},
        // Passed over, "Model" and the delimiter members hold text: their
        // segments would stand where no reader takes them.
        {"an object under Model", WithModel(R"({"NTE":{"A_1":"INJECTED"}})"),
         "Invalid value of Model: an object where text belongs"},
        {"an array under Model", WithModel(R"([{"NTE":{"A_1":"INJECTED"}}])"),
         "Invalid value of Model: an array where text belongs"},
        {"an object under a later interchange's terminator",
         "[" + head + IsaObject() + R"(},{"SegmentDelimiter":{"NTE":{"A_1":"x"}},"DataElementDelimiter":"*"}])",
         "Invalid value of SegmentDelimiter: an object where text belongs"},
        // The ISA is one object of strings, in every interchange.
        {"the ISA as an array", head + "[" + IsaObject() + "]}",
         "Invalid value of ISA: an array where an object belongs"},
        {"a later ISA as an array", "[" + Interchange(R"("Groups":[])") + "," + head + "[" + IsaObject() + "]}]",
         "Invalid value of ISA: an array where an object belongs"},
        {"a later ISA as null", "[" + Interchange(R"("Groups":[])") + "," + head + "null}]",
         "Invalid value of ISA: null where an object belongs"},
        {"a later ISA as a string", "[" + Interchange(R"("Groups":[])") + "," + head + R"("x"})" + "]",
         "Invalid value of ISA: a string where an object belongs"},
        {"a later ISA as a number", "[" + Interchange(R"("Groups":[])") + "," + head + "5}]",
         "Invalid value of ISA: a number where an object belongs"},
        {"an array in an ISA element", Document(R"("BEG":{})", versionInArray),
         "Invalid value of Element_12: an array where text belongs"},
        {"an array in a later ISA element", "[" + Interchange(R"("Groups":[])") + "," + head + versionInArray + "}]",
         "Invalid value of Element_12: an array where text belongs"},
        // Envelope segments stand where a reader puts them, in the order it
        // takes.
        {"an ST while a transaction set lacks its SE",
         Document(R"("BEG":{},"Model":null},{"ST":{"A_1":"850","B_2":"1"})"),
         "Invalid segment ST: the transaction set before it has no SE, which a reader refuses"},
        {"a GS while a transaction set lacks its SE",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"BEG":{}}]},)"
                     R"({"GS":{}}])"),
         "Invalid segment GS: the transaction set before it has no SE, which a reader refuses"},
        {"a TA1 inside a transaction set", Document(R"("TA1":{"A_1":"1"})"),
         "Invalid segment TA1: the transaction set before it has no SE, which a reader refuses"},
        {"an SE outside any transaction set", Interchange(R"("Groups":[{"GS":{},"Transactions":[{"SE":{}}]}])"),
         "Invalid segment SE: it stands outside any transaction set (no ST before it)"},
        {"a segment before the ST", Interchange(R"("Groups":[{"GS":{},"Transactions":[{"BEG":{}}]}])"),
         "Invalid segment BEG: it stands outside any transaction set (no ST before it)"},
        {"a segment after the SE", Document(R"("BEG":{})").replace(Document(R"("BEG":{})").find(R"("Model")"), 0,
                                                                   R"("DTM":{},)"),
         "Invalid segment DTM: it stands outside any transaction set (no ST before it)"},
        {"a segment in another object than its transaction set's",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"BEG":{}},)"
                     R"({"DTM":{}}]}])"),
         "Invalid segment DTM: a reader puts it in the same transaction object as the segments before it"},
        {"an SE in the next transaction object",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1"},"BEG":{}},)"
                     R"({"SE":{}}]}])"),
         "Invalid segment SE: a reader puts it in the same transaction object as the segments before it"},
        {"an ST without a version", Interchange(R"("Groups":[{"GS":{},"Transactions":[{"ST":{"A_1":"850",)"
                                                R"("B_2":"1"}}]}])"),
         "Invalid segment ST: it has no version, in its element 3 or in element 8 of the GS before it"},
        {"an ST without a version, its GS in an earlier object",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[],"GE":{}},{"GS":{"V_8":""},)"
                     R"("Transactions":[{"ST":{"A_1":"850","B_2":"1"}}]}])"),
         "Invalid segment ST: it has no version"},
        // The reader's own test of an ST: element 1 not empty, element 2 present.
        {"an ST without its element 1", Interchange(R"("Groups":[{"GS":{"V_8":"v"},)"
                                                    R"("Transactions":[{"ST":{"B_2":"1"}}]}])"),
         "Invalid segment ST: it lacks its element 1 (the transaction set identifier) or element 2 (the control "
         "number), which a reader refuses"},
        {"an ST whose element 1 is empty",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"","B_2":"1"}}]}])"),
         "Invalid segment ST: it lacks its element 1"},
        {"an ST without its element 2", Interchange(R"("Groups":[{"GS":{"V_8":"v"},)"
                                                    R"("Transactions":[{"ST":{"A_1":"850"}}]}])"),
         "Invalid segment ST: it lacks its element 1 (the transaction set identifier) or element 2"},
        // A reader takes ST, SE and GS in any letter case, and places them
        // only in capitals.
        {"an ST in small letters where an ST stands",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"st":{"A_1":"850","B_2":"1"},"SE":{}}]}])"),
         "Invalid segment st: a reader takes its tag for ST, but places only ST in capitals"},
        {"an ST in mixed letters inside a transaction set", Document(R"("sT":{"A_1":"850","B_2":"2"})"),
         "Invalid segment sT: the transaction set before it has no SE, which a reader refuses"},
        {"an SE in small letters where an SE stands",
         Document(R"("BEG":{})").replace(Document(R"("BEG":{})").find(R"("SE")"), 4, R"("se")"),
         "Invalid segment se: a reader takes its tag for SE, but places only SE in capitals"},
        {"a GS in mixed letters where a GS stands", Interchange(R"("Groups":[{"Gs":{}}])"),
         "Invalid segment Gs: a reader takes its tag for GS, but places only GS in capitals"},
        {"an ST whose element 3 is empty",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"Transactions":[{"ST":{"A_1":"850","B_2":"1","D_4":"x"}}]}])"),
         "Invalid segment ST: its element 3, the version, is empty, which a reader refuses"},
        {"a GS among the members of an interchange", Interchange(R"("GS":{})"),
         "Invalid segment GS: a reader puts it only in a group object"},
        {"an ISA in a group object", Interchange(R"("Groups":[{"ISA":)" + IsaObject() + "}]"),
         "Invalid segment ISA: a reader puts it only in an interchange object"},
        {"an ST among the members of a group",
         Interchange(R"("Groups":[{"GS":{},"ST":{"A_1":"850","B_2":"1","C_3":"v"}}])"),
         "Invalid segment ST: a reader puts it only in a transaction object"},
        {"an SE in a loop", Document(R"("Loop":[{"N1":{},"SE":{}}])"),
         "Invalid segment SE: a reader puts it only in a transaction object"},
        {"a TA1 in a group object", Interchange(R"("Groups":[{"GS":{},"TA1":{"A_1":"1"}}])"),
         "Invalid segment TA1: a reader puts it in an object of its own among the transaction sets"},
        {"a TA1 member after the groups", Interchange(R"("Groups":[{"GS":{},"GE":{}}],"TA1":{"A_1":"1"})"),
         "Invalid segment TA1: a reader puts it in an object of its own among the groups"},
        {"a TA1 after its ISA in a group object", Interchange(R"("Groups":[{"TA1":{"A_1":"1"}}])"),
         "Invalid segment TA1: a reader puts it in its interchange object, after the ISA"},
        {"a GS after its group's transaction sets",
         Interchange(R"("Groups":[{"Transactions":[{"ST":{"A_1":"850","B_2":"1","C_3":"v"},"SE":{}}],"GS":{}}])"),
         "Invalid segment GS: a reader starts another group object at it"},
        {"a GE before its group's transaction sets",
         Interchange(R"("Groups":[{"GS":{"V_8":"v"},"GE":{},"Transactions":[{"ST":{"A_1":"850","B_2":"1"}}]}])"),
         "Invalid segment ST: a reader starts another group object at it"},
        {"a GS in the object of a TA1",
         Interchange(R"("TA1":{"A_1":"0"},"Groups":[{"TA1":{"A_1":"1"},"GS":{}}])"),
         "Invalid segment GS: a reader starts another group object at it"},
        {"a second ISA in an interchange object", Interchange(R"("ISA_2":)" + IsaObject()),
         "Invalid segment ISA_2: a reader starts another interchange object at it"},
        {"a GS of an interchange object after its IEA", Interchange(R"("IEA":{},"Groups":[{"GS":{}}])"),
         "Invalid segment GS: a reader starts another interchange object at it"},
        // What a reader keeps of the envelope segments it defines itself.
        {"an element past those of GE",
         Interchange(R"("Groups":[{"GS":{},"Transactions":[],"GE":{"A_1":"0","B_2":"1","C_3":"x"}}])"),
         "Invalid segment GE: it has an element at position 3, and a reader keeps 2"},
        {"an element past those of the ISA", Document(R"("BEG":{})", IsaObject().insert(IsaObject().size() - 1,
                                                                                       R"(,"Element_17":"x")")),
         "Invalid segment ISA: it has an element at position 17, and a reader keeps 16"},
        {"an element past those of TA1", Interchange(R"("TA1":{"A_1":"1","F_6":"x"})"),
         "Invalid segment TA1: it has an element at position 6, and a reader keeps 5"},
        // A reader learns an interchange's delimiters from its ISA.
        {"an interchange object of other delimiters without ISA",
         "[" + Interchange(R"("IEA":{})") + R"(,{"SegmentDelimiter":"!","DataElementDelimiter":"|","Groups":[)"
                                            R"({"GS":{}}]}])",
         "Invalid segment GS: its interchange object's delimiters differ from the last ISA's, and no ISA declares "
         "them"},
        // No reader makes an interchange, group or transaction object
        // without a segment.
        {"an empty object among the groups", Interchange(R"("Groups":[{}])"),
         "Invalid item of Groups: an object holding no segment, which a reader never makes"},
        {"an object of Model alone among the transaction sets", WithSecondSet(R"({"Model":null})"),
         "Invalid item of Transactions: an object holding no segment, which a reader never makes"},
        {"an empty object among the interchanges", "[" + Interchange(R"("Groups":[])") + ",{}]",
         "Invalid item of the document: an object holding no segment, which a reader never makes"},
        {"a trailing comma", Document(R"("BEG":{"A_1":"a",})"), "Invalid JSON: a member name was expected"},
        {"a document cut short", Document(R"("BEG":{"A_1":"a"})").substr(0, 300), "Invalid JSON: the document ends"},
        {"nesting deeper than 64 levels", Document([] {
             // The innermost member gets null as its value, and one brace closes each object
             // opened by the loop. The JSON is thus well formed, and its depth is the only reason
             // to refuse it.
             std::string loops = R"("Loop":)";
             // Document already opens six levels around the body: the root array, the interchange,
             // Groups, the group, Transactions and the transaction. With 70 more the depth is 76,
             // past the limit of 64.
             for (int i = 0; i < 70; ++i) loops += R"({"Loop":)";
             return loops + "null" + std::string(70, '}');
         }()),
         "Invalid JSON: objects and arrays nest deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept in a variable so that it can be compared and also printed whole when the comparison
        // fails.
        const std::string message = FailureOf(c.json);
        // With 0 as its last argument rfind tries index 0 and no other, so this asks whether the
        // message starts with the expected text. Rows can leave out the end of a long message, but
        // not its beginning, which names the member or segment at fault.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

// A repetition separator that ISA11 declares only from version 00402 on, as
// the X12 reader decides: "U" of 00401 is no separator, so "USA" is a value.
TEST(X12Writer, RepetitionSeparatorFollowsTheVersion) {
    // The value would be refused if "U" were in force as the repetition separator, since a value
    // may not hold a delimiter. That it is written, at position 4 after three empty elements,
    // shows that the writer took ISA11 as no separator.
    EXPECT_EQ(Build(Document(R"("N4":{"C_4":"USA"})", IsaObject("U", "00401"))),
              Expected("N4****USA~", IsaText("U", "00401")));
    // A later version does not turn the letter into a separator either: the same value is still
    // written.
    EXPECT_EQ(Build(Document(R"("N4":{"C_4":"USA"})", IsaObject("U", "00501"))),
              Expected("N4****USA~", IsaText("U", "00501")));
}

// Write hands out one segment per call; once it has failed, it fails again
// the same way instead of reading on.
TEST(X12Writer, OneSegmentPerWriteAndFailuresStay) {
    // The writer reads the document in place: it must outlive the writer.
    const std::string json = Document(R"("BEG":{"A_1":"00"},"BAD":{"A_1":"a*b"},"DTM":{"A_1":"1"})");
    // Driven by Write, not by Build, because a text returned at the end would not show which
    // segments were complete before the failure.
    X12Writer writer(json);
    std::vector<std::string> segments;
    std::string failure;
    // The limit of 10 is above the number of segments in the document. It keeps the test from
    // running on for ever if Write neither failed nor reached the end.
    for (int i = 0; i < 10 && failure.empty(); ++i) {
        try {
            if (!writer.Write()) break;
            // Makes a std::string of the segment at once, before the next Write puts another in
            // its place.
            segments.emplace_back(writer.Segment());
        } catch (const std::exception& e) {
            // Setting the text also ends the loop, through its condition. An exception with an
            // empty message would not.
            failure = e.what();
        }
    }
    // ISA, GS, ST and BEG come before the faulty segment. This must be an ASSERT: the next line
    // reads index 3, which is out of range if fewer were written.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[3], "BEG*00~");
    EXPECT_EQ(failure, "Invalid value of A_1: it holds the data element separator '*' (U+002A)");
    // The valid DTM behind the faulty segment is the trap here: a writer that went on reading
    // would hand it out, and a merge would then lack a segment without any sign of it.
    for (int i = 0; i < 3; ++i) {
        try {
            writer.Write();
            ADD_FAILURE() << "read on after a failure";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), failure);
        }
    }
    // After a failure no segment is left to take, neither the last good one nor a part of the
    // faulty one.
    EXPECT_TRUE(writer.Segment().empty());
}

TEST(X12Writer, EndOfDocument) {
    // The shortest document that gives a segment: an interchange with nothing but its ISA, as the
    // root object.
    const std::string json = R"({"SegmentDelimiter":"~","DataElementDelimiter":"*","ISA":)" + IsaObject() + "}";
    X12Writer writer(json);
    // ASSERT, since the checks that follow make sense only once a segment has been written.
    ASSERT_TRUE(writer.Write());
    EXPECT_EQ(writer.Segment(), IsaText());
    EXPECT_FALSE(writer.Write());
    // The end clears the segment, so a caller that takes it without looking at the result of Write
    // does not get the ISA a second time.
    EXPECT_TRUE(writer.Segment().empty());
    // Asking again after the end is allowed and gives the same answer, without an exception.
    EXPECT_FALSE(writer.Write());
    // Still true at the end although Segment is empty by then: it tells whether the document gave
    // any segment at all, not whether one is waiting.
    EXPECT_TRUE(writer.WroteSegment());
}
