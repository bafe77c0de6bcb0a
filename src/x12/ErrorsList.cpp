/*
 * Turns numeric error codes into message texts and, for codes about X12 data, into the codes an
 * acknowledgment carries. The first lookup goes through GetCatalogue, which has BuildCatalogue
 * fill two hash maps from local tables; later lookups read the same maps without a lock, since
 * nothing changes them once they are built. Message and X12Code throw on a missing code, while
 * FindMessage answers with a null pointer. What the lookups hand out refers into the catalogue, so
 * it is valid until ReleaseCatalogue frees the maps, which has to be the last call.
 */
#include "x12/ErrorsList.h"

#include <atomic>
#include <utility>

#include "formats/Failures.h"

#ifndef X12TOOLS_SUPPORT_ADDRESS
// A definition supplied by the build takes precedence over this one. It should be a string
// literal, because SupportAddress returns a view of it that must outlive the call.
#define X12TOOLS_SUPPORT_ADDRESS "support@x12tools.invalid"
#endif

namespace Rov::Uridodu {
namespace {

// Both maps are keyed by the same code numbers. Each key of X12Map is also in Messages, but not
// the other way round: interface codes such as 501 have a message and no X12 code.
struct Catalogue {
    std::unordered_map<int, ErrorContext> Messages;
    std::unordered_map<int, std::string> X12Map;
};

// The start must end where an address can follow, without a trailing blank, since one is added
// here. "Parser failed. Contact" becomes that text, a blank, the address and the closing request
// for a sample.
std::string SupportText(std::string_view start) {
    std::string text(start);
    text += ' ';
    text += X12TOOLS_SUPPORT_ADDRESS;
    text += " and include a sample project/file to reproduce the issue";
    return text;
}

Catalogue BuildCatalogue() {
    struct DataEntry {
        int Code;
        const char* Message;
        // Text rather than a number, because some codes carry a letter, such as "I10". Several
        // entries may share one value (28, 29 and 30 all give "6"), so the mapping can't be turned
        // round to find the library's code.
        const char* X12;
    };
    // Rows are found by their Code, so their order is free and gaps are allowed (there is no 209).
    // A code must appear once across all the tables here: emplace keeps the first entry and
    // silently drops a later one.
    static constexpr DataEntry dataCodes[] = {
        // data element
        {11, "Mandatory data element is missing", "1"},
        {12, "Conditional required data element missing", "2"},
        {13, "Too many data elements", "3"},
        {14, "The length of data element is shorter than the minimum", "4"},
        {15, "The length of data element is longer than the maximum", "5"},
        {16, "Invalid value according to the syntax set", "6"},
        {17, "Invalid EDI code", "7"},
        {18, "Invalid date - the length must be either 6 or 8", "8"},
        {19, "Invalid time - the length must be 4, 6, 7 or 8", "9"},
        {20, "Exclusion condition violated", "10"},
        {21, "Data element exceeded the maximum allowed repetitions", "12"},
        {22, "Component exceeded the maximum allowed repetitions", "13"},
        {23, "This element must never be sent", "I10"},
        {24, "Too few repetitions", "I11"},
        {25, "Implementation Dependent Data Element Present", "I13"},
        {26, "Invalid date - the date format is incorrect", "8"},
        {27, "Invalid time - the time format is incorrect", "9"},
        {28, "Invalid alphabetic value", "6"},
        {29, "Invalid numeric value", "6"},
        {30, "Invalid decimal value", "6"},
        {31, "Invalid date - the date format must be range", "8"},
        {32, "Invalid date - the date format must not be range", "8"},
        {33, "Parent must be only one", "6"},
        {34, "Parent ID must be populated only in children", "6"},
        {35, "The parent ID must be 1", "6"},
        // Like every other HL check, 36 carries "6": an acknowledgment
        // must fill IK403/AK403, and an empty code would leave it blank.
        {36, "Parent has no children", "6"},
        {37, "Parent ID must be blank in the root HL", "6"},
        {38, "No parent found by ID", "6"},
        {39, "No parent ID", "6"},
        {40, "Parent and child IDs don't match", "6"},
        {41, "Parent must be marked with 1 for children", "6"},
        {42, "ID must be numeric", "6"},
        {43, "ID must be sequential", "6"},
        {44, "Paired data element missing", "2"},
        {45, "Conditional data element missing", "2"},
        {46, "ConditionalAny data element missing", "2"},
        {47, "Exclusion condition violated", "10"},
        {48, "RequiredAny data element missing", "2"},
        {49, "Situational exclusion condition violated", "I9"},
        {50, "Situational required data element missing", "I9"},
        {51, "Balancing items to the total failed", "7"},
        // segment
        {101, "Can't determine segment tag", "1"},
        {102, "Segment not expected at this position", "2"},
        {103, "Mandatory segment missing", "3"},
        {104, "Loop occurs over maximum times", "4"},
        {105, "Segment exceeds maximum use", "5"},
        {106, "Segment not in proper sequence", "7"},
        {107, "The segment has data element errors", "8"},
        {108, "Loop occurs under minimum times", "I7"},
        {109, "Segment occurs under minimum times", "I8"},
        {110, "The sequence value must be numeric", "7"},
        // transaction set
        {201, "Transaction set not supported", "1"},
        {202, "Transaction set trailer missing", "2"},
        {203, "Transaction set control number in header and trailer do not match", "3"},
        {204, "Number of included segments does not match actual count", "4"},
        {205, "One or more segments in error", "5"},
        {206, "Missing or invalid transaction set identifier", "6"},
        {207, "Missing or invalid transaction set control number", "7"},
        {208, "Transaction set control number not unique", "23"},
        {210, "Can't determine message type", "6"},
        {211, "Can't determine message version", "6"},
        {212, "Can't determine message type, version and agency from ST and GS", "6"},
        {213, "Transaction set not in functional group", "18"},
        // functional group
        {301, "The functional group not supported", "1"},
        {302, "Functional group version not supported", "2"},
        {303, "Functional group trailer missing", "3"},
        {304, "Group control number in the functional group header and trailer do not agree", "4"},
        {305, "The number of included transaction sets does not match the actual count", "5"},
        {306, "Group control number violates syntax (a duplicate group control number may have occurred)", "6"},
    };

    // Interchange codes: the TA1 note code is the code less 400 in three
    // digits, except for the library's own additions 428 to 431.
    static constexpr const char* interchangeMessages[] = {
        "The Interchange Control Numbers in the header ISA13 and trailer IEA02 do not match",
        "Standard in ISA11 (Control Standards) is not supported",
        "The version of the controls is not supported",
        "Can't determine segment delimiter in ISA",
        "Invalid Interchange ID Qualifier for Sender",
        "Invalid Interchange Sender ID",
        "Invalid Interchange ID Qualifier for Receiver",
        "Invalid Interchange Receiver ID",
        "Unknown Interchange Receiver ID",
        "Invalid Authorization Information Qualifier value",
        "Invalid Authorization Information value",
        "Invalid Security Information Qualifier value",
        "Invalid Security Information value",
        "Invalid Interchange Date value",
        "Invalid Interchange Time value",
        "Invalid Interchange Standards Identifier value",
        "Invalid Interchange Version ID value",
        "Invalid Interchange Control Number value",
        "Invalid Acknowledgment Requested value",
        "Invalid Test Indicator value",
        "Invalid Number of Included Groups value",
        "Invalid Control Structure",
        "Improper (Premature) End-of-File (Transmission)",
        "Invalid Interchange Content (e.g., Invalid GS segment)",
        "Duplicate Interchange Control Number",
        "Invalid Data Element Separator",
        "Invalid Component Element Separator",
        "Invalid ISA segment",
        "Can't find ISA segment",
        "ST segment is misplaced",
        "Unrecognized segment",
    };

    Catalogue c;
    // The tables yield 120 messages and 100 X12 codes, so with this room neither map has to rehash
    // while it is filled.
    c.Messages.reserve(128);
    c.X12Map.reserve(128);
    for (const auto& e : dataCodes) {
        c.Messages.emplace(e.Code, ErrorContext{e.Message});
        c.X12Map.emplace(e.Code, e.X12);
    }
    // Here the position in the table makes the code: the first message is 401 and the 31st is 431.
    // A message inserted in the middle would shift every code after it, so new ones belong at the
    // end.
    int code = 401;
    for (const char* message : interchangeMessages) {
        int note = code - 400;
        // These four share the note of a related code instead of their own number: 428 and 429
        // give "022", as 422 does, and 430 and 431 give "024", as 424 does. Without this, 428
        // would be sent as "028".
        if (code == 428 || code == 429) note = 22;
        if (code == 430 || code == 431) note = 24;
        std::string x12 = std::to_string(note);
        // Pads on the left to three digits: 407 gives note 7, then "007", and 422 gives "022". The
        // note must not exceed three digits, or the unsigned subtraction wraps round and insert
        // throws.
        x12.insert(0, 3 - x12.size(), '0');
        c.Messages.emplace(code, ErrorContext{message});
        c.X12Map.emplace(code, std::move(x12));
        ++code;
    }

    // Not constexpr like the tables above, because SupportText puts some of these messages
    // together at run time.
    const std::pair<int, std::string> interfaceCodes[] = {
        {0, "All good, rejoice!"},
        {1, "The suggested output buffer size is too small"},
        {501, SupportText("Unexpected error! Contact")},
        {502, "No connection to Pellavine API"},
        {611, "The input buffer is either null or its size is nill"},
        {612, "The logger failed to log"},
        {613, "The map configuration file is invalid"},
        {614, "The output capacity must be positive"},
        {615, "Models map must be set before parsing or splitting"},
        {616, "Mode must be any of: 1 - Parse, 2 - Parse and Validate, 3 - Parse and Validate and Acknowledge"},
        {617, SupportText("Parser failed. Contact")},
        {618, SupportText("Validation failed. Contact")},
        {619, SupportText("Validation serializer failed. Contact")},
        {621, "The configuration file is invalid"},
        {622, "The split segment ID must not be blank"},
        {623, "Call start_split before splitting"},
        {624, SupportText("The result can't be retrieved. Contact")},
        {625, "Result buffer size mismatched"},
        {626, "Call start_merge before merging"},
        {627, "The output buffer is either null or its size is nill"},
    };
    // Interface codes go into Messages alone, so X12Code throws for them.
    for (const auto& [interfaceCode, message] : interfaceCodes)
        c.Messages.emplace(interfaceCode, ErrorContext{message});
    return c;
}

// The catalogue once built, for ReleaseCatalogue.
std::atomic<const Catalogue*> builtCatalogue{nullptr};

const Catalogue& GetCatalogue() {
    // Built on first use, once, even under concurrent first calls; nothing
    // runs when the library is loaded. Not destroyed at exit, so a host
    // thread that asks for a message while the process exits still finds
    // it; only the library's unload frees it (ReleaseCatalogue).
    static const Catalogue* const catalogue = [] {
        // If building throws, the static stays uninitialized and builtCatalogue stays null, so the
        // next lookup tries again.
        const Catalogue* built = new Catalogue(BuildCatalogue());
        // ReleaseCatalogue can't reach the static local to this function, so the pointer is also
        // kept where it can be taken and deleted.
        builtCatalogue.store(built, std::memory_order_release);
        return built;
    }();
    return *catalogue;
}

}  // namespace

const std::unordered_map<int, ErrorContext>& ErrorsList::Messages() { return GetCatalogue().Messages; }

const std::unordered_map<int, std::string>& ErrorsList::X12Map() { return GetCatalogue().X12Map; }

// The ErrorSet constructors that take no message text call this, so making an error with an
// unlisted code, such as 209, throws here.
const std::string& ErrorsList::Message(int code) {
    const auto& messages = Messages();
    auto it = messages.find(code);
    if (it == messages.end())
        throw KeyNotFoundError("The error code " + std::to_string(code) + " is not in the error catalogue.");
    return it->second.Message;
}

// Throws for an interface code as well as for an unknown one; having a message doesn't mean that a
// code has an X12 code.
const std::string& ErrorsList::X12Code(int code) {
    const auto& map = X12Map();
    auto it = map.find(code);
    if (it == map.end())
        throw KeyNotFoundError("The error code " + std::to_string(code) + " has no X12 code.");
    return it->second;
}

// Code 0 is a catalogue entry like the others and gives a valid pointer, so null means an unlisted
// code and not success.
const ErrorContext* ErrorsList::FindMessage(int code) {
    const auto& messages = Messages();
    auto it = messages.find(code);
    return it == messages.end() ? nullptr : &it->second;
}

// Views static text outside the catalogue, so it neither builds the maps nor depends on them being
// alive.
std::string_view ErrorsList::SupportAddress() noexcept { return X12TOOLS_SUPPORT_ADDRESS; }

// The exchange hands the pointer to one caller, so a repeated call, or one before any lookup,
// deletes null and does nothing. The static in GetCatalogue keeps its old value and is not built
// again, which is why a lookup after this would read freed memory.
void ErrorsList::ReleaseCatalogue() noexcept { delete builtCatalogue.exchange(nullptr, std::memory_order_acq_rel); }

}  // namespace Rov::Uridodu
