#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "formats/Separators.h"
#include "validation/ValidationSet.h"
#include "x12/AckOptions.h"
#include "x12/ErrorSet.h"

namespace Rov::Uridodu {

// Writes the acknowledgment of one validated input as X12 text: for each
// interchange an acknowledgment interchange with an optional TA1 and, for
// each of its groups that holds a transaction set, one functional group with
// one 999 (or 997) transaction set.
//
// It reads only the finished validation result: the interchange, group and
// transaction-set records and the sorted errors. Each error belongs to the
// interchange or transaction set whose stretch of segments (its window)
// holds it; the errors of a window are found by binary search, so the cost
// grows with the errors written, not with records times errors.
//
// Each acknowledgment interchange is written with the separators of the
// interchange it answers, as its ISA declared them (an input may change them
// from one interchange to the next). Every value copied from the input
// (sender and receiver ids, control numbers, tags, loop ids, bad data) is
// written without the separator characters of the acknowledgment
// interchange it goes into: a separator inside a value would change the
// structure a reader finds. Those are the data element separator, component
// separator and terminator it is written with, and the repetition separator
// that its copied ISA11 and ISA12 declare.
class X12Ack {
public:
    // The local date and time at the moment of asking.
    using Clock = std::function<std::tm()>;

    // Dates and times from the machine's local clock.
    X12Ack();
    // Dates and times from the given clock (tests fix it).
    explicit X12Ack(Clock clock);

    // The whole acknowledgment, or an empty text when no interchange
    // qualifies. Reads the errors through ValidationSet::Errors() (which
    // sorts them) and changes nothing else. The separators are the reader's;
    // they stand in only for an interchange recorded without a segment
    // terminator. Fails when they have none either.
    std::string Generate(ValidationSet& result, const Separators& separators, const AckOptions& options = {});

    // The windows, as 0-based segment positions (inclusive). An
    // interchange's window runs from its ISA to its IEA, the IEA included
    // (its control-number and group-count errors belong to the TA1), or to
    // just before the next ISA, or to the end of the input.
    static int32_t GetEnvelopeEndIndex(const ValidationSet& result, std::size_t envelope);
    // A transaction set's window runs from its ST to its SE, or when the SE
    // is missing to just before whatever comes next at any level.
    static int32_t GetMessageEndIndex(const ValidationSet& result, std::size_t envelope, std::size_t group,
                                      std::size_t message);

    // The local time of the machine, read with localtime_r.
    static std::tm LocalTime();

private:
    // What the AK2 loop of one transaction set says.
    struct SetResponse {
        int32_t Segments = 0;  // segments written
        char Code = 'A';       // IK501: A, E or R
    };

    // The separators of the acknowledgment interchange being written.
    void UseSeparators(const Separators& separators);
    void GenerateInterchange(std::size_t envelope);
    void GenerateISA(const EnvelopeErrorContext& envelope);
    void GenerateTA1(const EnvelopeErrorContext& envelope, std::span<const ErrorSet> errors);
    void GenerateGroup(std::size_t envelope, std::size_t group);
    void GenerateGS(const GroupErrorContext& group);
    void GenerateST();
    void GenerateAK1(const GroupErrorContext& group);
    SetResponse GenerateAK2Loop(const MessageErrorContext& message, std::span<const ErrorSet> errors);
    void GenerateAK2(const MessageErrorContext& message);
    void GenerateIK3(const ErrorSet& error, int32_t stPosition, int code);
    void GenerateIK4(const ErrorSet& error);
    void GenerateIK5(char code, std::span<const int> messageCodes, bool segmentError);
    void GenerateAK9(const GroupErrorContext& group, int32_t accepted);
    void GenerateSE(int32_t segments);
    void GenerateGE();
    void GenerateIEA(int32_t groups);

    // The errors whose 0-based position lies in [first, last].
    std::span<const ErrorSet> ErrorsIn(int32_t first, int32_t last) const;

    // Segment writing: a tag, then elements each after the data element
    // separator, then the terminator.
    void Begin(std::string_view tag);
    void Element(std::string_view value);            // the library's own text
    void Copied(std::string_view value);             // input text, separators left out
    // Input text of a fixed-width ISA element, blank-filled to its width.
    void Padded(std::string_view value, std::size_t width);
    void Number(int64_t value);
    // The number of the acknowledgment interchange, zero-filled to 9 digits.
    void InterchangeControlNumber();
    void End();
    void AppendFixedWidth(std::string& out, std::string_view value, std::size_t width) const;
    void AppendWithoutSeparators(std::string& out, std::string_view value) const;
    void AppendSeparator(const Utf8Char& separator) { _out.append(separator.Bytes, separator.Size); }

    Clock _clock;

    // Per call of Generate.
    ValidationSet* _validationSet = nullptr;
    AckOptions _settings;
    Separators _inputSeparators;  // the reader's
    Separators _separators;       // of the interchange being answered
    std::span<const ErrorSet> _errors;
    int64_t _interchangeNumber = 0;  // of the acknowledgment interchange being written
    int32_t _groupNumber = 0;        // of its group being written; at the IEA, how many
    Utf8Char _element, _component, _terminator;
    // The separators no copied value may hold: data element, terminator,
    // component, then the repetition separator of the open interchange.
    std::array<Utf8Char, 4> _forbidden{};
    std::size_t _fixedForbidden = 0;
    std::size_t _forbiddenCount = 0;
    std::string _out;
};

}  // namespace Rov::Uridodu
