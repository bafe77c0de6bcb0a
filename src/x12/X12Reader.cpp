#include "x12/X12Reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "formats/FSet.h"
#include "formats/Failures.h"
#include "x12/JWriter.h"
#include "x12/MessageContext.h"
#include "x12/ParseSet.h"
#include "x12/ParserException.h"
#include "x12/SegmentHelper.h"
#include "text/Unicode.h"
#include "text/WholeNumber.h"

namespace Rov::Uridodu {

namespace {

// The ISA header is looked for in this many characters (UTF-16 units) from
// the start of the input; a shorter input counts as padded with NULs.
constexpr std::size_t kHeaderWindow = X12Reader::HeaderWindow;

constexpr int kSegmentTerminatorInvalid = 404;
constexpr int kElementSeparatorInvalid = 426;
constexpr int kComponentSeparatorInvalid = 427;
constexpr int kInvalidHeader = 428;  // also a line break or the terminator inside the ISA
constexpr int kNotAnInterchange = 429;

// ISA12 versions above this one may declare a repetition separator in ISA11.
constexpr int kLastVersionWithoutRepetition = 401;

// Codes the read loop records itself.
constexpr int kFormatNotFound = 201;
constexpr int kTrailerMissingAtHeader = 430;
constexpr int kUnexpected = 501;
constexpr int kFormatServiceFailed = 502;

// The tags the read loop acts on, compared without regard to case. A
// two-character tag is taken as one 16-bit word; clearing bit 5 of each byte
// upper-cases exactly the ASCII letters among these targets.
enum class TagKind : std::uint8_t { Other, TransactionSetHeader, TransactionSetTrailer, GroupHeader };

constexpr std::uint16_t Pack(char a, char b) noexcept {
    return std::endian::native == std::endian::little
               ? static_cast<std::uint16_t>(static_cast<unsigned char>(a) | (static_cast<unsigned char>(b) << 8))
               : static_cast<std::uint16_t>((static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b));
}

inline TagKind Classify(std::string_view tag) noexcept {
    if (tag.size() != 2) return TagKind::Other;
    std::uint16_t word;
    std::memcpy(&word, tag.data(), 2);
    word &= 0xDFDF;
    if (word == Pack('S', 'T')) return TagKind::TransactionSetHeader;
    if (word == Pack('S', 'E')) return TagKind::TransactionSetTrailer;
    if (word == Pack('G', 'S')) return TagKind::GroupHeader;
    return TagKind::Other;
}

bool IsLetterOrDigit(std::optional<char32_t> c) noexcept { return c && Unicode::IsLetterOrDigit(*c); }

// ISA16, the last field the analysis reads.
constexpr std::size_t kLastHeaderField = 16;

// The ISA analysis over a header window: code points, NUL where the input
// ended short of the window. Failures of the first header end the building
// of the reader (general failures for what the catalogue has no code for);
// those of a later header are data errors of its interchange, each with a
// catalogue code and the position `index` of its ISA.
Separators AnalyseHeader(std::u32string_view header, int32_t index, bool later) {
    const auto fail = [&](const char* message, int code) {
        if (later) throw ParserException(index, code);
        throw Failure(message);
    };
    Separators separators;
    const std::size_t lead = header.find_first_not_of(U"\r\n ");
    header.remove_prefix(lead == std::u32string_view::npos ? header.size() : lead);

    if (header.size() < 4) fail("The ISA header is shorter than four characters.", kInvalidHeader);
    separators.DataElement = header[3];
    if (header.substr(0, 3) != U"ISA") throw ParserException(index, kNotAnInterchange);

    std::size_t isaLength = 0;
    std::size_t start = 0;
    for (std::size_t field = 0; start <= header.size(); ++field) {
        std::size_t end = header.find(separators.DataElement, start);
        if (end == std::u32string_view::npos) end = header.size();
        const std::u32string_view text = header.substr(start, end - start);
        if (field == 11) {
            if (text.empty()) fail("The repetition separator (ISA11) is empty.", kInvalidHeader);
            separators.RepetitionDataElement = text[0];
        } else if (field == 12) {
            // Read as every whole number of the interchange is; a character
            // outside ASCII is never a digit or a blank there either.
            std::string digits;
            for (const char32_t c : text) Unicode::AppendUtf8(digits, c);
            const auto version = WholeNumber::ParseInt32(digits);
            if (!version || *version <= kLastVersionWithoutRepetition ||
                IsLetterOrDigit(separators.RepetitionDataElement))
                separators.RepetitionDataElement.reset();
        } else if (field == kLastHeaderField) {
            if (!text.empty()) separators.ComponentDataElement = text[0];
            if (text.size() >= 2) {
                separators.Segment = text[1];
                isaLength = start + 1;
            }
            break;
        }
        start = end + 1;
    }

    if (separators.DataElement == U'\0') fail("Invalid element separator", kElementSeparatorInvalid);
    if (Unicode::IsLetterOrDigit(separators.DataElement)) throw ParserException(index, kElementSeparatorInvalid);
    if (!separators.Segment || IsLetterOrDigit(separators.Segment))
        throw ParserException(index, kSegmentTerminatorInvalid);
    if (!separators.ComponentDataElement || IsLetterOrDigit(separators.ComponentDataElement))
        throw ParserException(index, kComponentSeparatorInvalid);
    const std::u32string_view isa = header.substr(0, isaLength);
    if (isa.find(*separators.Segment) != std::u32string_view::npos || isa.find(U'\r') != std::u32string_view::npos ||
        isa.find(U'\n') != std::u32string_view::npos)
        throw ParserException(index, kInvalidHeader);
    return separators;
}

}  // namespace

X12Reader::X12Reader(std::string_view input, std::shared_ptr<const IModelClient> client, OperationMode mode,
                     const ReadOptions* options, SegmentValidator::Factory makeValidator)
    : BaseReader(input, options ? options->Encoding : TextEncoding::Utf8,
                 options ? options->EffectiveBufferSize() : ReadOptions::MinBufferSize) {
    InitSeparators(options ? options->Separators : std::nullopt);
    _payload = std::make_unique<ParseSet>();
    _payload->SetFormat(FSet::CreateInstance("X12"));
    _payload->SetModelClient(std::move(client));
    _payload->SetKeepData(HasFlag(mode, OperationMode::Validate));
    // Segments take some 16 bytes and more; the validator's map is sized for
    // that at once.
    if (HasFlag(mode, OperationMode::Validate)) _payload->ReserveData(input.size() / 16);
    if (options) _modelName = options->Model;
    _mode = mode;
    if (HasFlag(_mode, OperationMode::Json)) {
        _jsonWriter = std::make_unique<JWriter>(Separators(), options ? options->Splitter : std::nullopt);
        _jsonWriter->Begin();
    }
    // The validator takes the elements the writer cuts, rather than cutting
    // each segment a second time.
    if (_jsonWriter && HasFlag(_mode, OperationMode::Validate)) _jsonWriter->KeepElements();
    if (HasFlag(_mode, OperationMode::Validate)) {
        if (!makeValidator) throw std::invalid_argument("A reader in Validate mode needs a validator.");
        _validator = makeValidator(Separators(), options && options->ValidateOptions ? &*options->ValidateOptions
                                                                                     : nullptr);
    }
}

X12Reader::X12Reader(std::string_view input, const ReadOptions* options)
    : X12Reader(input, nullptr, OperationMode::Default, options) {}

X12Reader::~X12Reader() = default;

// One read step without its failure handling: false at the end of the
// input. Inlined into both Read and the loop of ReadToEnd.
[[gnu::always_inline]] inline bool X12Reader::Step() {
    std::string_view text;
    if (!NextSegment(text)) {
        Clear();
        return false;
    }
    if (text.empty()) return true;
    if (_tagByte == kTagByteUnknown) [[unlikely]]
        _tagByte = SegmentHelper::TagByte(Separators());
    const std::string_view tag = SegmentHelper::ReadTag(text, _tagByte, Separators(), _segmentCounter);
    const TagKind kind = Classify(tag);
    if (kind == TagKind::TransactionSetHeader) [[unlikely]]
        StartTransactionSet(text);
    const int32_t position = _segmentCounter++;
    int32_t ordinal = 0;
    if (!_payload->Place(position, text, tag, &Separators(), ordinal)) return true;
    if (kind == TagKind::TransactionSetTrailer) _payload->StopParsing();
    else if (kind == TagKind::GroupHeader) [[unlikely]] {
        if (_lastGroupHeader) _lastGroupHeader->assign(text);
        else _lastGroupHeader.emplace(text);
        _groupVersion = SegmentHelper::GroupVersion(*_lastGroupHeader, Separators());
    }
    // The placed segment goes to its two consumers: the JSON writer, then
    // the validator.
    const std::optional<std::string_view> loopId = _payload->GetParentLoopId(ordinal);
    if (_jsonWriter) {
        _wroteSegment = true;
        _jsonWriter->WriteX12(text, ordinal, _payload->Format(), loopId,
                              kind == TagKind::TransactionSetHeader ? std::optional<std::string_view>(_templateId)
                                                                    : std::nullopt);
    }
    if (_validator) [[unlikely]]
        _validator->Validate(text, ordinal, *_payload->Format(),
                             kind == TagKind::TransactionSetHeader ? std::optional<std::string_view>(_templateId)
                                                                   : std::nullopt,
                             _jsonWriter ? _jsonWriter->TakeElements() : SegmentElements{});
    return true;
}

// Records the failure being handled (called from a handler) as the parse
// error of the segment at index.
[[gnu::noinline]] void X12Reader::RecordFailure(int32_t index) {
    try {
        throw;
    } catch (const ParserException& e) {
        _payload->AddError(e.Index, e.Code);
    } catch (const FormatNotFoundError& e) {
        _payload->AddError(index, std::string(MessageOf(e)), kFormatNotFound);
    } catch (const FormatServiceError& e) {
        _payload->AddError(index, std::string(MessageOf(e)), kFormatServiceFailed);
    } catch (const std::bad_alloc&) {
        _payload->AddError(index, "Insufficient memory to continue the execution of the program.", kUnexpected);
    } catch (const std::exception& e) {
        _payload->AddError(index, std::string(MessageOf(e)), kUnexpected);
    } catch (...) {
        _payload->AddError(index, "An unknown failure was raised.", kUnexpected);
    }
}

bool X12Reader::Read() {
    _wroteSegment = false;
    const int32_t index = _segmentCounter;
    try {
        return Step();
    } catch (...) {
        RecordFailure(index);
    }
    _wroteSegment = false;
    Clear();
    return false;
}

[[gnu::noinline]] void X12Reader::StartTransactionSet(std::string_view segment) {
    if (_payload->IsParsing()) _payload->AddError(_segmentCounter, kTrailerMissingAtHeader);
    const bool known = _contextKnown;
    _contextKnown = false;
    const bool changed = SegmentHelper::UpdateContext(
        _context, segment, _lastGroupHeader ? _groupVersion : std::nullopt, &Separators(), _segmentCounter,
        _modelName);
    if (changed || !known) _templateId = _context.GetId();
    _contextKnown = true;
    _payload->StartParsing(_context);
}

void X12Reader::ReadToEnd(bool noFlush) {
    // Read until it answers false, without a call and a guarded region per
    // segment: the steps and the failure handling are Read's own.
    int32_t index = _segmentCounter;
    try {
        while (Step()) index = _segmentCounter;
    } catch (...) {
        RecordFailure(index);
        Clear();
    }
    _wroteSegment = false;
    if (!noFlush) Flush();
}

void X12Reader::Flush() {
    if (_flushed) return;
    if (_jsonWriter) _jsonWriter->End();
    if (_validator) _validator->Validate(*_payload);
    _flushed = true;
}

ValidationSet* X12Reader::GetErrors() {
    if (!HasFlag(_mode, OperationMode::Validate)) throw Failure("Enable Validate mode.");
    if (!_flushed || !_validator) return nullptr;
    return &_validator->Result();
}

std::string_view X12Reader::GetJson() const {
    if (!HasFlag(_mode, OperationMode::Json)) throw Failure("Enable JSON mode.");
    if (!_jsonWriter) return {};
    // A part is shown only right after the step that finished it.
    if (!_flushed && !_wroteSegment) return {};
    return _jsonWriter->Json();
}

void X12Reader::Dispose() {
    if (_jsonWriter) _jsonWriter->Dispose();
    BaseReader::Dispose();
}

void X12Reader::Clear() noexcept {
    _lastGroupHeader.reset();
    _modelName.reset();
}

Rov::Uridodu::Separators X12Reader::ReadSeparators() {
    std::u32string window = PeekText(kHeaderWindow);
    if (window.empty()) throw Failure("No data in buffer.");
    // Count in UTF-16 units: a character outside the BMP took two.
    std::size_t units = 0;
    for (char32_t c : window) units += c > 0xFFFF ? 2 : 1;
    window.append(kHeaderWindow - units, U'\0');
    return AnalyseHeader(window, 0, false);
}

Rov::Uridodu::Separators X12Reader::ReadSeparatorsAt(std::string_view text) {
    // The header window from the ISA on, decoded only as far as the analysis
    // looks: once ISA16 holds two characters the rest of the window cannot
    // change its outcome. The text starts at "ISA", so there is nothing to
    // trim and the element separator is the fourth character.
    std::u32string& window = _headerWindow;
    window.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t units = 0;
    std::size_t separatorsSeen = 0;
    std::size_t fieldStart = 0;  // of ISA16, once its separator has been seen
    bool decided = false;
    while (p < end) {
        char32_t c;
        const std::size_t bytes = Unicode::DecodeUtf8(p, end, c);
        const std::size_t width = c > 0xFFFF ? 2 : 1;
        if (units + width > kHeaderWindow) break;
        units += width;
        p += bytes;
        window.push_back(c);
        if (window.size() < 4) continue;
        if (separatorsSeen < kLastHeaderField) {
            // The fourth character is the element separator itself.
            if (c == window[3] && ++separatorsSeen == kLastHeaderField) fieldStart = window.size();
        } else if (window.size() - fieldStart >= 2) {
            decided = true;
            break;
        }
    }
    if (!decided) window.append(kHeaderWindow - units, U'\0');
    return AnalyseHeader(window, _segmentCounter, true);
}

// Every other holder of a separator reads Separators() afresh at each
// segment (ParseSet's qualifier cutting re-encodes them when they differ,
// the transaction-set identity and GS08 are cut with those given).
void X12Reader::SeparatorsChanged() {
    _tagByte = SegmentHelper::TagByte(Separators());
    if (_jsonWriter) _jsonWriter->SetSeparators(Separators());
    if (_validator) _validator->UseSeparators(Separators());
}

}  // namespace Rov::Uridodu
