/*
 * Tests how an X12 segment's tag is read and how a message's identity is derived from its ST and
 * GS segments. GetTag cuts the tag with the given separators, and BuildContext takes the release
 * from ST03 or else GS08, pairs it with an agency and yields a context whose GetId joins the
 * parts. GetAgency is also tested alone on release strings. Bad segment data raises
 * ParserException with a code and the caller's segment index, while missing separators raise other
 * exception types.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "formats/Failures.h"
#include "x12/MessageContext.h"
#include "x12/ParserException.h"
#include "x12/SegmentHelper.h"

using namespace Rov::Uridodu;

namespace {

// The fields are optional values; tests for a missing separator start from this full set and reset
// one of them.
Separators Standard() {
    Separators s;
    s.DataElement = U'*';
    s.ComponentDataElement = U':';
    s.Segment = U'~';
    s.RepetitionDataElement = U'^';
    return s;
}

}  // namespace

// The tag is the text before the first element separator. If there is none, or it stands at the
// very start, the whole text is taken, provided it has at most three UTF-16 units and no component
// separator or terminator. Two emoji take two units each, four in all, and so fail.
TEST(GetTag, Cases) {
    struct Case {
        const char* segment;
        const char* tag;  // nullptr: fails with 431
    };
    const Case cases[] = {
        {"ST*850*0001", "ST"},
        {"IEA", "IEA"},
        {"SE", "SE"},
        {"", ""},
        {"*AB", "*AB"},  // begins with the element separator, three characters
        {"*ABC", nullptr},
        {"ABCD", nullptr},  // four letters without element separator
        {"A:B", nullptr},   // holds the component separator
        {"A~", nullptr},    // holds the terminator
        {"\u00E9\u00E9\u00E9", "\u00E9\u00E9\u00E9"},  // three characters, six bytes
        {"\U0001F600\U0001F600", nullptr},           // two characters but four UTF-16 units
        {"N1**X", "N1"},
    };
    const Separators separators = Standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        if (c.tag) {
            EXPECT_EQ(SegmentHelper::GetTag(c.segment, &separators, 7), c.tag);
        } else {
            try {
                SegmentHelper::GetTag(c.segment, &separators, 7);
                ADD_FAILURE() << "no failure";
            } catch (const ParserException& e) {
                EXPECT_EQ(e.Code, 431);
                EXPECT_EQ(e.Index, 7);
            }
        }
    }
}

// This separator takes two bytes in UTF-8 and must be found as a whole. The asterisk is then plain
// data.
TEST(GetTag, NonAsciiElementSeparator) {
    Separators separators = Standard();
    separators.DataElement = U'\u00A6';
    EXPECT_EQ(SegmentHelper::GetTag("REF\u00A6A*B", &separators, 0), "REF");
}

// The terminator and component separator are required even though cutting ST*1 needs neither.
TEST(GetTag, InvalidSeparators) {
    Separators noTerminator = Standard();
    noTerminator.Segment.reset();
    Separators noComponent = Standard();
    noComponent.ComponentDataElement.reset();
    // The casts give all three entries one type; a braced list mixing nullptr with pointers to
    // non-const objects would not compile here.
    for (const Separators* s : {static_cast<const Separators*>(nullptr), static_cast<const Separators*>(&noTerminator), static_cast<const Separators*>(&noComponent)}) {
        try {
            SegmentHelper::GetTag("ST*1", s, 0);
            ADD_FAILURE();
        } catch (const ParserException&) {
            ADD_FAILURE() << "wrong failure kind";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid separators");
        }
    }
}

// The id is ST01, an underscore, the version, the agency and X12. A release that ends in its
// agency's name therefore shows it twice, as in 004010VICS, VICS, X12.
TEST(BuildContext, Identity) {
    struct Case {
        const char* name;
        const char* st;
        std::optional<std::string_view> gs;
        const char* version;
        const char* agency;
        const char* id;
    };
    const Case cases[] = {
        {"version from GS08", "ST*850*0001", "GS*PO*S*R*20210101*1200*1*X*004010", "004010", "ASC",
         "850_004010ASCX12"},
        {"ST03 wins over GS08", "ST*837*0001*005010X222A1", "GS*HC*S*R*20210101*1200*1*X*004010", "005010X222A1",
         "HIPAA", "837_005010X222A1HIPAAX12"},
        {"ST03 without GS", "ST*850*0001*004010", std::nullopt, "004010", "ASC", "850_004010ASCX12"},
        {"empty ST02 accepted", "ST*850**004010", std::nullopt, "004010", "ASC", "850_004010ASCX12"},
        {"VICS", "ST*850*1", "GS*PO*S*R*D*T*1*X*004010VICS", "004010VICS", "VICS", "850_004010VICSVICSX12"},
        {"UCS", "ST*850*1", "GS*PO*S*R*D*T*1*X*004010UCS", "004010UCS", "UCS", "850_004010UCSUCSX12"},
        {"I20", "ST*148*1", "GS*PO*S*R*D*T*1*X*004010I20", "004010I20", "IAIABC", "148_004010I20IAIABCX12"},
        {"lower-case release", "ST*850*1", "GS*PO*S*R*D*T*1*X*004010vics", "004010vics", "ASC",
         "850_004010vicsASCX12"},
        {"GS with more fields", "ST*850*1", "GS*PO*S*R*D*T*1*X*004010*extra", "004010", "ASC",
         "850_004010ASCX12"},
    };
    const Separators separators = Standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageContext context = SegmentHelper::BuildContext(c.st, c.gs, &separators, 3);
        EXPECT_EQ(context.Format, "X12");
        EXPECT_EQ(context.Version, c.version);
        EXPECT_EQ(context.Agency, c.agency);
        EXPECT_FALSE(context.Model);
        EXPECT_EQ(context.GetId(), c.id);
    }
}

// Code 210 means that ST01 is missing or empty or that ST02 is missing; an empty ST02 passes. Code
// 211 means no usable version. An ST03 that is present but empty fails at once and does not fall
// back to GS08.
TEST(BuildContext, Failures) {
    struct Case {
        const char* name;
        const char* st;
        std::optional<std::string_view> gs;
        int code;
    };
    const Case cases[] = {
        {"ST alone", "ST", "GS*PO*S*R*D*T*1*X*004010", 210},
        {"empty ST01", "ST**0001*004010", std::nullopt, 210},
        {"no ST02", "ST*850", "GS*PO*S*R*D*T*1*X*004010", 210},
        {"empty ST03 despite GS08", "ST*850*0001*", "GS*PO*S*R*D*T*1*X*004010", 211},
        {"no ST03 and no GS", "ST*850*0001", std::nullopt, 211},
        {"GS of fewer than nine fields", "ST*850*0001", "GS*PO*S*R*D*T*1*X", 211},
        {"empty GS08", "ST*850*0001", "GS*PO*S*R*D*T*1*X*", 211},
    };
    const Separators separators = Standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SegmentHelper::BuildContext(c.st, c.gs, &separators, 12);
            ADD_FAILURE() << "no failure";
        } catch (const ParserException& e) {
            EXPECT_EQ(e.Code, c.code);
            EXPECT_EQ(e.Index, 12);
        }
    }
    // A null pointer here gives an ArgumentNullError naming the parameter, unlike the "Invalid
    // separators" failure of GetTag.
    try {
        SegmentHelper::BuildContext("ST*850*1*004010", std::nullopt, nullptr, 0);
        ADD_FAILURE();
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.Argument, "separators");
    }
}

// A model takes the place of version and agency in the id, giving 850_m. An empty model counts as
// none and brings back the long form.
TEST(BuildContext, ModelForm) {
    const Separators separators = Standard();
    const MessageContext context =
        SegmentHelper::BuildContext("ST*850*0001*004010", std::nullopt, &separators, 0, std::string("m"));
    EXPECT_EQ(context.Model, std::optional<std::string>("m"));
    EXPECT_EQ(context.GetId(), "850_m");

    MessageContext emptyModel = context;
    emptyModel.Model = "";
    EXPECT_EQ(emptyModel.GetId(), "850_004010ASCX12");
}

// The agency is read from what follows the first six UTF-16 units, compared exactly: a trailing
// space or a lower-case x gives ASC. Six accented letters are six units though twelve bytes, so
// UCS is still found after them. Five digits and an emoji make seven units, so the cut falls
// inside the emoji.
TEST(GetAgency, Releases) {
    const std::pair<std::optional<std::string_view>, const char*> cases[] = {
        {std::nullopt, "ASC"},
        {"", "ASC"},
        {"004010", "ASC"},
        {"005010X222A1", "HIPAA"},
        {"005010X279A1", "HIPAA"},
        {"004010X091A1", "HIPAA"},
        {"005010X306", "HIPAA"},
        {"005010x222a1", "ASC"},
        {"005010X999", "ASC"},
        {"004010VICS", "VICS"},
        {"004010UCS", "UCS"},
        {"004010I20", "IAIABC"},
        {"004010VICS ", "ASC"},
        {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9UCS", "UCS"},  // six characters of two bytes each
        {"00401\U0001F600UCS", "ASC"},                       // the seventh unit is half a surrogate pair
    };
    for (const auto& [version, agency] : cases) EXPECT_EQ(SegmentHelper::GetAgency(version), agency);
}
