#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The plain value records of a format set. Texts that a document may leave
// out are optional (absent is not the same as empty: an element term without
// a name cannot be written, one with an empty name can). Arrays and rule-text
// sets are shared: a copy of a record holds the table's own array, so copying
// a record never copies its members.
namespace Rov::Uridodu {

class SyntaxRules;

// Ordinals (or ids) in document order; null when the document gave none.
using OrdinalList = std::shared_ptr<const std::vector<int32_t>>;
// Distinct texts in the order of their first occurrence; null when absent.
using TextSet = std::shared_ptr<const std::vector<std::string>>;

inline OrdinalList MakeOrdinalList(std::vector<int32_t> values) {
    return std::make_shared<const std::vector<int32_t>>(std::move(values));
}

// Term kinds.
enum TermKind : int32_t {
    KindElement = 2,
    KindComposite = 4,
    KindSegment = 5,
    KindLoop = 6,
    KindAllGroup = 7,
};

struct Code {
    std::optional<std::string> C;  // ",00,01,": allowed codes framed by commas; empty admits any
    std::optional<std::string> P;  // carried, never used
};

struct Element {
    std::optional<std::string> Tag;  // data element reference, "I01", "479"
    int32_t Min = 0;                 // length bounds; both 0: length not checked
    int32_t Max = 0;
    std::optional<std::string> T;    // data type: X12_AN, X12_R, X12_DT, X12_TM, X12_ID*, X12_N*
};

struct Composite {
    std::optional<std::string> Tag;
    TextSet Rules;  // relational syntax rules over the components
    OrdinalList S;  // component term ordinals in position order
    std::shared_ptr<const SyntaxRules> Syntax;  // Rules read, once per template (SyntaxRules::Prepare)
};

struct Segment {
    std::optional<std::string> Tag;  // segment id, "ISA", "HL"
    int32_t FC = 0;                  // code list the first component of element 1 must belong to (0: none)
    int32_t SC = 0;                  // the same for element 2
    TextSet Rules;                   // relational syntax rules
    std::optional<std::string> SeqC; // sequence-number setting: position and offset, comma-separated
    OrdinalList S;                   // element and composite term ordinals in position order
    std::shared_ptr<const SyntaxRules> Syntax;  // Rules read, once per template (SyntaxRules::Prepare)
};

// A loop (kind 6, S[0] is the trigger segment) or an any-order group (kind 7).
struct Group {
    std::optional<std::string> Tag;  // loop id
    OrdinalList S;                   // member ordinals
};

struct Message {
    std::optional<std::string> Format;
    std::optional<std::string> Version;
    std::optional<std::string> Model;  // written with each parsed transaction set
    std::optional<std::string> Type;
    OrdinalList S;                     // top-level term ordinals, ST first
};

// One position of a template tree.
struct Term {
    int32_t Id = 0;   // key of the definition in the table its kind names
    int32_t L = 0;    // nesting level, 0 at the top
    int32_t T = 0;    // kind (TermKind)
    int32_t O = 0;    // own ordinal, equal to its key in Terms
    int32_t P = 0;    // position in the parent; carried, never used
    char16_t U = 0;   // usage: 'M' mandatory, anything else optional; 0 when absent
    std::optional<std::string> R;  // maximum repeat: "1", ">1", or a dotted form ending in the number
    std::optional<std::string> D;  // property name in the parsed-interchange JSON
    int32_t PId = 0;  // parent ordinal; below 1: no parent

    bool IsMandatory() const { return U == u'M'; }
};

}  // namespace Rov::Uridodu
