#include "validation/X12Ack.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/Failures.h"
#include "text/Unicode.h"
#include "text/WholeNumber.h"
#include "x12/ErrorsList.h"

namespace Rov::Uridodu {
namespace {

// TA1 note codes that reject the interchange, in the order they are looked
// for; any other interchange error only notes errors ("E").
constexpr std::array<std::string_view, 18> kTa1RejectCodes = {
    "004", "005", "007", "010", "011", "012", "013", "014", "015",
    "016", "017", "018", "022", "023", "024", "025", "026", "027",
};

// The acknowledgment's interchanges are numbered 1, 2, ... in the text, and
// its groups 1, 2, ... in each interchange, so that a reader finds no
// duplicate control numbers; each group holds one transaction set, 0001.
constexpr std::size_t kInterchangeControlNumberWidth = 9;
constexpr std::string_view kSetControlNumber = "0001";
constexpr std::string_view k999Version = "005010X231A1";
constexpr std::string_view k997Version = "004010";

// The fixed widths of the ISA elements, by position (index 0 unused).
constexpr std::array<std::size_t, 17> kIsaWidths = {0, 2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};

// Versions up to this one declare no repetition separator in ISA11.
constexpr int32_t kLastVersionWithoutRepetition = 401;

// IK404 carries at most this many characters of the bad value.
constexpr std::size_t kMaxBadData = 99;

// At most this many codes follow IK501 (and AK901).
constexpr std::size_t kMaxCodes = 5;

// The bad data of IK404 is at most kMaxBadData characters (UTF-16 units, as
// lengths are counted everywhere); the cut never splits a character.
std::string_view CutToCharacters(std::string_view text, std::size_t limit) {
    std::size_t units = 0, offset = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p + offset < end) {
        char32_t c;
        const std::size_t size = Unicode::DecodeUtf8(p + offset, end, c);
        const std::size_t width = c > 0xFFFF ? 2 : 1;
        if (units + width > limit) break;
        units += width;
        offset += size;
    }
    return text.substr(0, offset);
}

const std::string& X12Code(int code) { return ErrorsList::X12Code(code); }

// The counts of AK9 are numbers of at most six digits.
constexpr std::size_t kMaxCountDigits = 6;
constexpr int32_t kMaxCount = 999999;

bool IsDigits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

X12Ack::X12Ack() : _clock(&X12Ack::LocalTime) {}

X12Ack::X12Ack(Clock clock) : _clock(clock ? std::move(clock) : Clock(&X12Ack::LocalTime)) {}

std::tm X12Ack::LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) throw Failure("The local time cannot be read.");
    return local;
}

std::string X12Ack::Generate(ValidationSet& result, const Separators& separators, const AckOptions& options) {
    if (!separators.Segment) throw std::invalid_argument("The acknowledgment needs the segment terminator.");
    _validationSet = &result;
    _settings = options;
    _inputSeparators = separators;
    _errors = result.Errors();
    _interchangeNumber = 0;
    _out.clear();
    for (std::size_t envelope = 0; envelope < result.Envelopes().size(); ++envelope) GenerateInterchange(envelope);
    _validationSet = nullptr;
    _errors = {};
    return std::exchange(_out, std::string());
}

void X12Ack::UseSeparators(const Separators& separators) {
    // An input may change its separators from one interchange to the next;
    // the sender of each reads its answer with the ones it wrote.
    _separators = separators.Segment ? separators : _inputSeparators;
    _element = Utf8Char(_separators.DataElement);
    _terminator = Utf8Char(*_separators.Segment);
    _component = _separators.ComponentDataElement ? Utf8Char(*_separators.ComponentDataElement) : Utf8Char();
    // Copied values leave out these separators, and the repetition separator
    // the acknowledgment's ISA declares (GenerateISA adds it).
    _fixedForbidden = 0;
    _forbidden[_fixedForbidden++] = _element;
    _forbidden[_fixedForbidden++] = _terminator;
    if (_separators.ComponentDataElement) _forbidden[_fixedForbidden++] = _component;
    _forbiddenCount = _fixedForbidden;
}

// --- windows ----------------------------------------------------------------

int32_t X12Ack::GetEnvelopeEndIndex(const ValidationSet& result, std::size_t envelope) {
    const auto envelopes = result.Envelopes();
    const EnvelopeErrorContext& interchange = envelopes[envelope];
    if (interchange.Trailer()) return interchange.Trailer()->Index();
    if (envelope + 1 < envelopes.size()) return envelopes[envelope + 1].Header().Index() - 1;
    return result.DataCount();
}

int32_t X12Ack::GetMessageEndIndex(const ValidationSet& result, std::size_t envelope, std::size_t group,
                                   std::size_t message) {
    const auto envelopes = result.Envelopes();
    const EnvelopeErrorContext& interchange = envelopes[envelope];
    const GroupErrorContext& functionalGroup = interchange.Groups()[group];
    const auto messages = functionalGroup.Messages();
    if (messages[message].Trailer()) return messages[message].Trailer()->Index();
    if (message + 1 < messages.size()) return messages[message + 1].Header().Index() - 1;
    if (functionalGroup.Trailer()) return functionalGroup.Trailer()->Index() - 1;
    if (group + 1 < interchange.Groups().size()) return interchange.Groups()[group + 1].Header().Index() - 1;
    if (interchange.Trailer()) return interchange.Trailer()->Index() - 1;
    if (envelope + 1 < envelopes.size()) return envelopes[envelope + 1].Header().Index() - 1;
    return result.DataCount();
}

std::span<const ErrorSet> X12Ack::ErrorsIn(int32_t first, int32_t last) const {
    // Error positions are 1-based, window positions 0-based.
    const int64_t from = int64_t{first} + 1, to = int64_t{last} + 1;
    if (to < from) return {};
    const auto begin = std::lower_bound(_errors.begin(), _errors.end(), from,
                                        [](const ErrorSet& e, int64_t index) { return e.Index < index; });
    const auto end = std::upper_bound(begin, _errors.end(), to,
                                      [](int64_t index, const ErrorSet& e) { return index < e.Index; });
    return {begin, end};
}

// --- the walk ---------------------------------------------------------------

void X12Ack::GenerateInterchange(std::size_t envelope) {
    const EnvelopeErrorContext& interchange = _validationSet->Envelopes()[envelope];
    const bool ta1 = !_settings.SupressTa1 && interchange.Ta1() == "1";
    // An interchange without groups has nothing to acknowledge but its own
    // envelope: it gets an interchange only when it asked for a TA1.
    if (interchange.Groups().empty() && !ta1) return;

    UseSeparators(interchange.InterchangeSeparators());
    ++_interchangeNumber;
    _groupNumber = 0;
    GenerateISA(interchange);
    if (ta1) {
        std::vector<ErrorSet> interchangeErrors;
        for (const ErrorSet& error :
             ErrorsIn(interchange.Header().Index(), GetEnvelopeEndIndex(*_validationSet, envelope)))
            if (error.Code >= 400 && error.Code < 500) interchangeErrors.push_back(error);
        GenerateTA1(interchange, interchangeErrors);
    }
    for (std::size_t group = 0; group < interchange.Groups().size(); ++group) {
        if (interchange.Groups()[group].Messages().empty()) continue;
        ++_groupNumber;
        GenerateGroup(envelope, group);
    }
    GenerateIEA(_groupNumber);
}

void X12Ack::GenerateGroup(std::size_t envelope, std::size_t groupIndex) {
    const GroupErrorContext& group = _validationSet->Envelopes()[envelope].Groups()[groupIndex];
    GenerateGS(group);
    GenerateST();
    GenerateAK1(group);
    int32_t segments = 2;  // ST, AK1
    int32_t accepted = 0;
    const auto messages = group.Messages();
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const MessageErrorContext& message = messages[index];
        const auto errors = ErrorsIn(message.Header().Index(),
                                     GetMessageEndIndex(*_validationSet, envelope, groupIndex, index));
        // A set whose segments could not all be placed is rejected even when
        // no error of its own names why, and so always gets its loop.
        SetResponse response;
        if (!errors.empty() || _settings.GenForValid || message.HasParsingErrors()) {
            response = GenerateAK2Loop(message, errors);
            segments += response.Segments;
        }
        if (response.Code != 'R') ++accepted;
    }
    GenerateAK9(group, accepted);
    segments += 2;  // AK9, SE
    GenerateSE(segments);
    GenerateGE();
}

// --- segments ---------------------------------------------------------------

void X12Ack::GenerateISA(const EnvelopeErrorContext& envelope) {
    const ErrorItem& isa = envelope.Header();
    const std::tm now = _clock();
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%02d%02d%02d", (now.tm_year + 1900) % 100, now.tm_mon + 1, now.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d", now.tm_hour, now.tm_min);
    // ISA11 and ISA12 decide which repetition separator a reader of the
    // acknowledgment finds, so they are made first; every other value copied
    // into this interchange then leaves that character out as well.
    _forbiddenCount = _fixedForbidden;
    std::string standardsId, version;
    AppendFixedWidth(standardsId, isa.Data(11), kIsaWidths[11]);
    AppendFixedWidth(version, isa.Data(12), kIsaWidths[12]);
    if (const auto number = WholeNumber::ParseInt32(version); number && *number > kLastVersionWithoutRepetition) {
        char32_t repetition;
        Unicode::DecodeUtf8(standardsId.data(), standardsId.data() + standardsId.size(), repetition);
        if (!Unicode::IsLetterOrDigit(repetition)) _forbidden[_forbiddenCount++] = Utf8Char(repetition);
    }

    Begin("ISA");
    for (int32_t position : {1, 2, 3, 4}) Padded(isa.Data(position), kIsaWidths[position]);
    // Sender and receiver change places.
    Padded(isa.Data(7), kIsaWidths[5]);
    Padded(isa.Data(8), kIsaWidths[6]);
    Padded(isa.Data(5), kIsaWidths[7]);
    Padded(isa.Data(6), kIsaWidths[8]);
    Element(date);
    Element(time);
    Element(standardsId);
    Element(version);
    InterchangeControlNumber();
    Element("0");
    Padded(isa.Data(15), kIsaWidths[15]);
    AppendSeparator(_element);
    if (_separators.ComponentDataElement) AppendSeparator(_component);
    End();
}

void X12Ack::GenerateTA1(const EnvelopeErrorContext& envelope, std::span<const ErrorSet> errors) {
    std::string_view code = "A", note = "000";
    if (!errors.empty()) {
        code = "E";
        note = X12Code(errors.front().Code);
        for (std::string_view reject : kTa1RejectCodes) {
            const bool found = std::any_of(errors.begin(), errors.end(),
                                           [&](const ErrorSet& e) { return X12Code(e.Code) == reject; });
            if (found) {
                code = "R";
                note = reject;
                break;
            }
        }
    }
    Begin("TA1");
    Copied(envelope.ControlNumber());
    Copied(envelope.Header().Data(9));
    Copied(envelope.Header().Data(10));
    Element(code);
    Element(note);
    End();
}

void X12Ack::GenerateGS(const GroupErrorContext& group) {
    const std::tm now = _clock();
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d", now.tm_hour, now.tm_min);
    Begin("GS");
    Element("FA");
    Copied(group.Header().Data(3));
    Copied(group.Header().Data(2));
    Element(date);
    Element(time);
    Number(_groupNumber);
    Element("X");
    Element(_settings.Gen997 ? k997Version : k999Version);
    End();
}

void X12Ack::GenerateST() {
    Begin("ST");
    Element(_settings.Gen997 ? "997" : "999");
    Element(kSetControlNumber);
    if (!_settings.Gen997) Element(k999Version);
    End();
}

void X12Ack::GenerateAK1(const GroupErrorContext& group) {
    Begin("AK1");
    Copied(group.Header().Data(1));
    Copied(group.ControlNumber());
    if (!_settings.Gen997) Copied(group.Version());
    End();
}

X12Ack::SetResponse X12Ack::GenerateAK2Loop(const MessageErrorContext& message, std::span<const ErrorSet> errors) {
    SetResponse response;
    GenerateAK2(message);
    response.Segments = 1;
    const int32_t stPosition = message.Header().Index();
    bool segmentError = false, elementError = false;
    std::vector<int> messageCodes;
    // Errors come by position, so the element errors of one segment follow
    // each other: remembering the last segment given an IK3 is enough.
    std::optional<int> segmentWithIk3;
    for (const ErrorSet& error : errors) {
        if (error.IsSegment()) {
            GenerateIK3(error, stPosition, error.Code);
            ++response.Segments;
            segmentError = true;
        } else if (error.IsElement()) {
            if (segmentWithIk3 != error.Index) {
                constexpr int kSegmentHasElementErrors = 107;
                GenerateIK3(error, stPosition, kSegmentHasElementErrors);
                ++response.Segments;
                segmentWithIk3 = error.Index;
            }
            GenerateIK4(error);
            ++response.Segments;
            elementError = true;
        } else if (error.IsMessage()) {
            messageCodes.push_back(error.Code);
        }
    }
    // Element errors alone leave the set accepted with its errors noted.
    if (segmentError || !messageCodes.empty() || message.HasParsingErrors()) response.Code = 'R';
    else if (elementError) response.Code = 'E';
    GenerateIK5(response.Code, messageCodes, segmentError);
    ++response.Segments;
    return response;
}

void X12Ack::GenerateAK2(const MessageErrorContext& message) {
    Begin("AK2");
    Copied(message.Name());
    Copied(message.ControlNumber());
    if (const auto version = message.Version(); version && !version->empty()) Copied(*version);
    End();
}

void X12Ack::GenerateIK3(const ErrorSet& error, int32_t stPosition, int code) {
    Begin(_settings.Gen997 ? "AK3" : "IK3");
    Copied(error.Tag.value_or(std::string()));
    Number(int64_t{error.Index} - stPosition);  // the ST counts 1
    Copied(error.LoopId.value_or(std::string()));
    Element(X12Code(code));
    End();
}

void X12Ack::GenerateIK4(const ErrorSet& error) {
    Begin(_settings.Gen997 ? "AK4" : "IK4");
    // Element position, then component and repetition positions after
    // component separators; an empty component position stands before a
    // repetition written without one.
    Number(error.ElementIndex);
    if (_separators.ComponentDataElement) {
        if (error.CompositeIndex > 1 || error.RepetitionIndex > 1) {
            AppendSeparator(_component);
            if (error.CompositeIndex > 1) _out += std::to_string(error.CompositeIndex);
        }
        if (error.RepetitionIndex > 1) {
            AppendSeparator(_component);
            _out += std::to_string(error.RepetitionIndex);
        }
    }
    // IK402 holds a data element reference number (N0): a composite's
    // reference such as C040 is none, and is left out rather than written
    // where a receiver's check of the number would refuse it.
    const std::string_view reference = error.ETag ? std::string_view(*error.ETag) : std::string_view();
    Element(IsDigits(reference) ? reference : std::string_view());
    Element(X12Code(error.Code));
    // The bad value without separator characters, cut to its first
    // characters; nothing left means no IK404.
    if (error.Data && !error.Data->empty()) {
        const std::size_t mark = _out.size();
        AppendSeparator(_element);
        const std::size_t start = _out.size();
        AppendWithoutSeparators(_out, *error.Data);
        const std::string_view kept = CutToCharacters(std::string_view(_out).substr(start), kMaxBadData);
        _out.resize(kept.empty() ? mark : start + kept.size());
    }
    End();
}

void X12Ack::GenerateIK5(char code, std::span<const int> messageCodes, bool segmentError) {
    Begin(_settings.Gen997 ? "AK5" : "IK5");
    Element(std::string_view(&code, 1));
    const std::size_t room = segmentError ? kMaxCodes - 1 : kMaxCodes;
    for (std::size_t i = 0; i < messageCodes.size() && i < room; ++i) Element(X12Code(messageCodes[i]));
    if (segmentError) Element("5");  // one or more segments in error
    End();
}

void X12Ack::GenerateAK9(const GroupErrorContext& group, int32_t accepted) {
    const int32_t recorded = static_cast<int32_t>(group.Messages().size());
    const std::vector<ErrorSet> groupErrors = group.ValidateTrailer();
    std::string_view code;
    if (accepted == 0) code = "R";
    else if (!groupErrors.empty()) code = _settings.Ak901P && accepted != recorded ? "P" : "E";
    else code = accepted == recorded ? "A" : "P";

    Begin("AK9");
    Element(code);
    // AK902 is GE01 as received when that is a number AK902 can hold
    // (digits, at most six); a GE01 read as a number but written otherwise
    // (white space, a sign, leading zeros past six digits) is given as that
    // number, and one beyond six digits or no number at all as the sets
    // recorded, so that the AK9 a receiver checks stays well formed.
    const std::string_view declared = group.Trailer() ? group.Trailer()->Data(1) : std::string_view();
    const auto number = group.Trailer() ? WholeNumber::ParseInt32(declared) : std::nullopt;
    if (number && IsDigits(declared) && declared.size() <= kMaxCountDigits) Element(declared);
    else if (number && *number >= 0 && *number <= kMaxCount) Number(*number);
    else Number(recorded);
    Number(recorded);
    Number(accepted);
    for (std::size_t i = 0; i < groupErrors.size() && i < kMaxCodes; ++i) Element(X12Code(groupErrors[i].Code));
    End();
}

void X12Ack::GenerateSE(int32_t segments) {
    Begin("SE");
    Number(segments);
    Element(kSetControlNumber);
    End();
}

void X12Ack::GenerateGE() {
    Begin("GE");
    Element("1");
    Number(_groupNumber);
    End();
}

void X12Ack::GenerateIEA(int32_t groups) {
    Begin("IEA");
    Number(groups);
    InterchangeControlNumber();
    End();
}

// --- writing ----------------------------------------------------------------

void X12Ack::Begin(std::string_view tag) { _out.append(tag); }

void X12Ack::Element(std::string_view value) {
    AppendSeparator(_element);
    _out.append(value);
}

void X12Ack::Copied(std::string_view value) {
    AppendSeparator(_element);
    AppendWithoutSeparators(_out, value);
}

void X12Ack::Padded(std::string_view value, std::size_t width) {
    AppendSeparator(_element);
    AppendFixedWidth(_out, value, width);
}

void X12Ack::AppendFixedWidth(std::string& out, std::string_view value, std::size_t width) const {
    const std::size_t start = out.size();
    AppendWithoutSeparators(out, value);
    // A value longer than its field is kept whole.
    const std::size_t length = Unicode::Utf16Length(std::string_view(out).substr(start));
    if (length < width) out.append(width - length, ' ');
}

void X12Ack::Number(int64_t value) {
    AppendSeparator(_element);
    _out += std::to_string(value);
}

void X12Ack::InterchangeControlNumber() {
    const std::string number = std::to_string(_interchangeNumber);
    AppendSeparator(_element);
    if (number.size() < kInterchangeControlNumberWidth) _out.append(kInterchangeControlNumberWidth - number.size(), '0');
    _out += number;
}

void X12Ack::End() { AppendSeparator(_terminator); }

void X12Ack::AppendWithoutSeparators(std::string& out, std::string_view value) const {
    // UTF-8 is self-synchronising: a separator's bytes are found only where
    // that character stands, and leaving it out keeps the rest well formed.
    while (!value.empty()) {
        std::size_t cut = std::string_view::npos, size = 0;
        for (std::size_t i = 0; i < _forbiddenCount; ++i) {
            const std::size_t at = _forbidden[i].FindIn(value);
            if (at < cut) {
                cut = at;
                size = _forbidden[i].Size;
            }
        }
        if (cut == std::string_view::npos) break;
        out.append(value.substr(0, cut));
        value.remove_prefix(cut + size);
    }
    out.append(value);
}

}  // namespace Rov::Uridodu
