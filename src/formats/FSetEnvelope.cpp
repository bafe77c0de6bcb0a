// The built-in envelope format set (ISA, TA1, GS, GE, IEA), built straight
// into the tables instead of being read from a document at every reader.
#include <array>
#include <stdexcept>

#include "formats/FSet.h"
#include "formats/Failures.h"

namespace Rov::Uridodu {

namespace {

// Element ids. Three are the well-known ids other format sets may already
// refer to; the rest sit in a block reserved for the envelope, from
// kReservedIdBase up to kReservedIdBase + 99, far from the hash-like ids that
// format-set documents use. A document element with one of these ids is
// dropped in favour of the envelope's when merged, so documents must avoid
// the whole block.
constexpr int32_t kIdI01 = -1093379074;
constexpr int32_t kId479 = 993089498;
constexpr int32_t kId28 = 1175659098;
// Lies 3648 above the lowest int32_t, so adding up to 99 stays far from overflow.
constexpr int32_t kReservedIdBase = -2147480000;

// Decides what the Codes table gets for an element: None adds no entry, Empty adds an entry whose
// text is "", and Given adds an entry with a list of codes.
enum class List { None, Empty, Given };

// One row gives both an Elements entry and, depending on list, a Codes entry under the same id.
// The texts are literals, so the table can be constexpr.
struct ElementDef {
    int32_t id;
    const char* tag;
    int32_t min;
    int32_t max;
    const char* type;
    List list;
    // With List::Given, null means that the list is built by InterchangeNoteCodes.
    const char* codes;  // for List::Given
};

// The list starts and ends with a comma, so every code, the first and last included, stands
// between two commas and can be matched whole, as in ",ZZ,". The adjacent literals join into one
// string, so each piece must keep its final comma.
constexpr const char* kCodesI05 =
    ",01,02,03,04,07,08,09,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,"
    "AM,NR,SA,SN,ZZ,";

// GS01, the functional identifier code.
constexpr const char* kCodes479 =
    ",AA,AB,AC,AD,AE,AF,AG,AH,AI,AK,AL,AM,AN,AO,AP,AQ,AR,AS,AT,AU,AV,AW,AX,AY,AZ,BA,BB,BC,BD,BE,BF,BG,BL,BS,CA,CB,"
    "CC,CD,CE,CF,CH,CI,CJ,CK,CL,CM,CN,CO,CP,CQ,CR,CS,CT,CU,CV,CW,D3,D4,D5,DA,DD,DF,DI,DM,DS,DX,EC,ED,EI,EN,EO,EP,ER,"
    "ES,EV,EX,FA,FB,FC,FG,FR,FT,GC,GE,GF,GL,GP,GR,GT,HB,HC,HI,HN,HP,HR,HS,HU,HV,IA,IB,IC,ID,IE,IF,IG,IH,IJ,IM,IN,IO,"
    "IR,IS,JB,KM,LA,LB,LI,LN,LR,LS,LT,MA,MC,MD,ME,MF,MG,MH,MI,MJ,MK,MM,MN,MO,MP,MQ,MR,MS,MT,MV,MW,MX,MY,MZ,NC,NL,NP,"
    "NR,NT,OC,OG,OR,OW,PA,PB,PC,PD,PE,PF,PG,PH,PI,PJ,PK,PL,PN,PO,PQ,PR,PS,PT,PU,PV,PW,PY,QG,QM,QO,RA,RB,RC,RD,RE,RF,"
    "RG,RH,RI,RJ,RK,RL,RM,RN,RO,RP,RQ,RR,RS,RT,RU,RV,RW,RX,RY,RZ,SA,SB,SC,SD,SE,SF,SH,SI,SJ,SL,SM,SN,SO,SP,SQ,SR,SS,"
    "ST,SU,SV,SW,TA,TB,TD,TE,TF,TI,TJ,TM,TN,TO,TP,TR,TT,TU,TX,UA,UB,UC,UD,UI,UP,UW,VA,VB,VC,VD,VE,VH,VI,VS,WA,WB,WG,"
    "WI,WL,WR,WT,";

// Filled in at run time: the interchange note codes 000 to 031.
constexpr const char* kCodesI18 = nullptr;

// For example, R(2) is -2147479998.
constexpr int32_t R(int32_t n) { return kReservedIdBase + n; }

// Ids must be unique, since elements and codes are both stored under them. The number given to R
// often follows the tag but not always: "I65" is R(10) and "142" is R(42). The array size must
// match the rows, because missing rows would be zero-filled and have null tags.
constexpr std::array<ElementDef, 27> kElements{{
    {kIdI01, "I01", 0, 0, "X12_ID_I01", List::Given, ",00,01,02,03,04,05,06,"},
    {R(2), "I02", 10, 10, "X12_ID_I02", List::Empty, nullptr},
    {R(3), "I03", 0, 0, "X12_ID_I03", List::Given, ",00,01,"},
    {R(4), "I04", 10, 10, "X12_ID_I04", List::Empty, nullptr},
    {R(5), "I05", 0, 0, "X12_ID_I05", List::Given, kCodesI05},
    {R(6), "I06", 15, 15, "X12_ID_I06", List::Empty, nullptr},
    {R(7), "I07", 15, 15, "X12_ID_I07", List::Empty, nullptr},
    {R(8), "I08", 6, 6, "X12_DT", List::None, nullptr},
    {R(9), "I09", 4, 4, "X12_TM", List::None, nullptr},
    {R(10), "I65", 1, 1, "X12_ID_I65", List::Empty, nullptr},
    {R(11), "I11", 5, 5, "X12_ID_I11", List::Empty, nullptr},
    {R(12), "I12", 9, 9, "X12_N0", List::None, nullptr},
    {R(13), "I13", 1, 1, "X12_N0", List::None, nullptr},
    {R(14), "I14", 0, 0, "X12_ID_I14", List::Given, ",I,P,T,"},
    {R(15), "I15", 0, 0, "X12_ID_I15", List::Empty, nullptr},
    {R(17), "I17", 0, 0, "X12_ID_I17", List::Given, ",A,E,R,"},
    {R(18), "I18", 0, 0, "X12_ID_I18", List::Given, kCodesI18},
    {kId479, "479", 2, 2, "X12_ID_479", List::Given, kCodes479},
    {R(42), "142", 2, 15, "X12_ID_G02", List::Empty, nullptr},
    {R(24), "124", 2, 15, "X12_ID_G03", List::Empty, nullptr},
    {R(73), "373", 6, 8, "X12_DT", List::None, nullptr},
    {R(37), "337", 4, 8, "X12_TM", List::None, nullptr},
    {kId28, "28", 1, 9, "X12_N0", List::None, nullptr},
    {R(55), "455", 1, 2, "X12_ID_G07", List::Empty, nullptr},
    {R(80), "480", 1, 12, "X12_ID_G08", List::Empty, nullptr},
    {R(97), "97", 1, 6, "X12_N0", List::None, nullptr},
    {R(16), "I16", 1, 5, "X12_N0", List::None, nullptr},
}};

// id is the key in the Segments table, while ordinal is the key of the segment's term in the Terms
// table; the two are separate number ranges.
struct SegmentDef {
    int32_t id;
    const char* tag;
    int32_t ordinal;  // of the segment term; its elements follow it directly
    char16_t usage;
};

// Each ordinal leaves room for the segment's elements: ISA is 1 with elements 2 to 17, TA1 is 19
// with 20 to 24, GS is 26 with 27 to 34, GE is 36 with 37 and 38, and IEA is 40 with 41 and 42.
// Adding an element can make these ranges collide. SetX12Headers repeats the same ordinals and
// must change with them.
constexpr std::array<SegmentDef, 5> kSegments{{
    {1, "ISA", 1, u'M'},
    {2, "TA1", 19, u'O'},
    {3, "GS", 26, u'O'},
    {4, "GE", 36, u'O'},
    {5, "IEA", 40, u'M'},
}};

// segmentOrdinal must equal the ordinal of a SegmentDef; otherwise the element joins no segment
// and its term is not stored.
struct ElementTermDef {
    int32_t segmentOrdinal;
    int32_t elementId;
    const char* name;  // written with "_" and the position appended
};

// In ordinal order: each segment's elements take the ordinals right after it.
constexpr std::array<ElementTermDef, 33> kElementTerms{{
    {1, kIdI01, "AuthorizationInformationQualifier"},
    {1, R(2), "AuthorizationInformation"},
    {1, R(3), "SecurityInformationQualifier"},
    {1, R(4), "SecurityInformation"},
    {1, R(5), "SenderIDQualifier"},
    {1, R(6), "InterchangeSenderID"},
    {1, R(5), "ReceiverIDQualifier"},
    {1, R(7), "InterchangeReceiverID"},
    {1, R(8), "InterchangeDate"},
    {1, R(9), "InterchangeTime"},
    {1, R(10), "InterchangeControlStandardsIdentifier"},
    {1, R(11), "InterchangeControlVersionNumber"},
    {1, R(12), "InterchangeControlNumber"},
    {1, R(13), "AcknowledgementRequested"},
    {1, R(14), "UsageIndicator"},
    {1, R(15), "ComponentElementSeparator"},
    {19, R(12), "InterchangeControlNumber"},
    {19, R(8), "InterchangeDate"},
    {19, R(9), "InterchangeTime"},
    {19, R(17), "InterchangeAcknowledgmentCode"},
    {19, R(18), "InterchangeNoteCode"},
    {26, kId479, "CodeIdentifyingInformationType"},
    {26, R(42), "SenderIDCode"},
    {26, R(24), "ReceiverIDCode"},
    {26, R(73), "Date"},
    {26, R(37), "Time"},
    {26, kId28, "GroupControlNumber"},
    {26, R(55), "TransactionTypeCode"},
    {26, R(80), "VersionAndRelease"},
    {36, R(97), "NumberOfIncludedSets"},
    {36, kId28, "GroupControlNumber"},
    {40, R(16), "NumberOfIncludedGroups"},
    {40, R(12), "InterchangeControlNumber"},
}};

// The highest ordinal in use is 42, the second element of IEA, so this value lies past all of
// them.
constexpr int32_t kEnvelopeOrdinalIndex = 44;

// Gives ",000,001," and so on up to "031,", with a comma at both ends like the literal lists. The
// first digit is fixed at 0, so the method works for numbers up to 99.
std::string InterchangeNoteCodes() {
    std::string codes = ",";
    for (int n = 0; n <= 31; ++n) {
        codes += '0';
        codes += static_cast<char>('0' + n / 10);
        codes += static_cast<char>('0' + n % 10);
        codes += ',';
    }
    return codes;
}

// Expands the descriptions above into the tables of an empty set. Elements and codes come first,
// then the element terms are prepared, because the segments need their ordinals and the Terms
// table needs them placed behind their segment.
void FillEnvelope(FSet& set) {
    auto& codes = set.Codes.emplace();
    auto& elements = set.Elements.emplace();
    // Composites, Groups and Messages get no entries but are still created, so they count as
    // present and empty rather than absent.
    set.Composites.emplace();
    auto& segments = set.Segments.emplace();
    set.Groups.emplace();
    set.Messages.emplace();
    auto& terms = set.Terms.emplace();

    for (const ElementDef& def : kElements) {
        elements.Set(def.id, Element{def.tag, def.min, def.max, def.type});
        // Dates, times and numbers have no code list, so their ids are missing from the Codes
        // table.
        if (def.list == List::None) continue;
        Code code;
        if (def.list == List::Empty)
            code.C = std::string();
        else
            code.C = def.codes ? std::string(def.codes) : InterchangeNoteCodes();
        codes.Set(def.id, std::move(code));
    }

    // Ordinals of each segment's element terms, in position order.
    std::array<std::vector<int32_t>, kSegments.size()> members;
    // Held back here and moved into the Terms table later, once each segment's own term has been
    // stored.
    std::vector<Term> elementTerms;
    int32_t ordinal = 0;
    int32_t position = 0;
    int32_t currentSegment = 0;
    for (const ElementTermDef& def : kElementTerms) {
        // A new segment restarts both counters. For GS the ordinal starts at 26, so its first
        // element gets ordinal 27 and position 1, and its eighth gets 34 and 8. This needs the
        // rows of a segment to stand together; a split group would hand out the same ordinals
        // twice.
        if (def.segmentOrdinal != currentSegment) {
            currentSegment = def.segmentOrdinal;
            ordinal = currentSegment;
            position = 0;
        }
        ++ordinal;
        ++position;
        Term term;
        term.Id = def.elementId;
        term.L = 1;
        term.T = KindElement;
        term.O = ordinal;
        term.P = position;
        term.U = u'M';
        term.R = "1";
        // The position makes the names differ within a segment, as in
        // "AuthorizationInformationQualifier_1".
        term.D = std::string(def.name) + "_" + std::to_string(position);
        // Points to the segment by its term ordinal, not by its id; the last loop below relies on
        // this.
        term.PId = currentSegment;
        elementTerms.push_back(std::move(term));
        // members runs parallel to kSegments, so the index of the matching segment is also the
        // index of its ordinal list.
        for (size_t s = 0; s < kSegments.size(); ++s)
            if (kSegments[s].ordinal == currentSegment) members[s].push_back(ordinal);
    }

    for (size_t s = 0; s < kSegments.size(); ++s) {
        Segment segment;
        segment.Tag = kSegments[s].tag;
        // The list is moved out, so members[s] must not be used after this.
        segment.S = MakeOrdinalList(std::move(members[s]));
        segments.Set(kSegments[s].id, std::move(segment));
    }

    // Terms in ordinal order: each segment followed by its elements.
    size_t next = 0;
    // A single cursor walks the prepared terms once. That works because kSegments and
    // kElementTerms name the segments in the same order; with a different order, the cursor would
    // stop at the first mismatch and leave terms out.
    for (const SegmentDef& def : kSegments) {
        Term term;
        term.Id = def.id;
        term.T = KindSegment;
        term.O = def.ordinal;
        // Real positions start at 1, so -1 cannot be mistaken for the position of an element.
        term.P = -1;
        term.U = def.usage;
        term.R = "1";
        terms.Set(def.ordinal, std::move(term));
        while (next < elementTerms.size() && elementTerms[next].PId == def.ordinal) {
            // The key is read before the term is moved from.
            const int32_t key = elementTerms[next].O;
            terms.Set(key, std::move(elementTerms[next]));
            ++next;
        }
    }

    set.OrdinalIndex = kEnvelopeOrdinalIndex;
}

}  // namespace

// Accepts only the exact text "X12"; an absent format or any other spelling throws a Failure
// before a table is built. Otherwise the caller gets a set of its own, which it can change without
// touching the shared prototype.
std::unique_ptr<FSet> FSet::CreateInstance(std::optional<std::string_view> format) {
    if (!format || *format != "X12") {
        std::string message = "Can't load controls for format ";
        if (format) message.append(*format);
        message += '.';
        throw Failure(message);
    }
    // Every reader starts from the envelope set, so its tables are built once
    // and copied: a copy costs a fraction of building them from the
    // descriptions above.
    static const FSet prototype = [] {
        // The lambda runs on the first successful request only, and concurrent first calls wait
        // for it. If it throws, the next call tries again.
        FSet built;
        FillEnvelope(built);
        return built;
    }();
    auto set = std::make_unique<FSet>();
    // Members are copied one by one, so a table added to FillEnvelope reaches callers only if it
    // is copied here too.
    set->Codes = prototype.Codes;
    set->Elements = prototype.Elements;
    set->Composites = prototype.Composites;
    set->Segments = prototype.Segments;
    set->Groups = prototype.Groups;
    set->Terms = prototype.Terms;
    set->OrdinalIndex = prototype.OrdinalIndex;
    // The prototype never gets these maps, so they are filled on each new set.
    set->SetX12Headers();
    set->Messages.emplace();
    set->Format = std::string(*format);
    return set;
}

// Records which segment tags open and which close an envelope level, each with its term ordinal.
// It expects both maps to be empty: a second call on the same set throws at "ISA".
void FSet::SetX12Headers() {
    // The map is a sequence of pairs that keeps insertion order and does not enforce unique keys
    // itself, so the helper searches for the tag before it appends.
    auto add = [](ControlMap& map, const char* tag, int32_t ordinal) {
        for (const auto& entry : map)
            if (entry.first == tag)
                throw Failure(std::string("An item with the same key has already been added. Key: ") + tag);
        map.emplace_back(tag, ordinal);
    };
    add(_headerControls, "ISA", 1);
    add(_headerControls, "TA1", 19);
    add(_headerControls, "GS", 26);
    add(_trailerControls, "GE", 36);
    add(_trailerControls, "IEA", 40);
}

}  // namespace Rov::Uridodu
