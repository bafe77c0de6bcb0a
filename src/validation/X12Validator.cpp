#include "validation/X12Validator.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "formats/FSet.h"
#include "formats/Failures.h"
#include "text/WholeNumber.h"
#include "text/Words.h"
#include "x12/ParseSet.h"
#include "x12/ParserException.h"
#include "x12/PlacedSegments.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t kTooManyElements = 13;
constexpr int32_t kTooManyComponents = 22;
constexpr int32_t kDuplicateTransactionSet = 208;
constexpr int32_t kNoVersion = 211;
constexpr int32_t kDuplicateGroup = 306;
constexpr int32_t kDuplicateInterchange = 425;

std::string_view TrimLineBreaks(std::string_view text) noexcept {
    const auto lineBreak = [](char c) { return c == '\r' || c == '\n'; };
    if (!text.empty() && !lineBreak(text.front()) && !lineBreak(text.back())) return text;
    const std::size_t first = text.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of("\r\n");
    return text.substr(first, last - first + 1);
}

Utf8Char Encoded(const std::optional<char32_t>& c) noexcept { return c ? Utf8Char(*c) : Utf8Char(); }

const CodeList kNoCodes;

// Whether the text holds the byte. Values are short: read in at most a few
// overlapping words, not byte by byte and not through a call.
inline bool HoldsByte(std::string_view text, char byte) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n < 4) {
        // The first, middle and last bytes cover every byte of one to three.
        if (n == 0) return false;
        return (p[0] == byte) | (p[n >> 1] == byte) | (p[n - 1] == byte);
    }
    // Bit 7 of each byte of x that is zero; no carry crosses a byte.
    const auto zeroBytes = [](uint64_t x) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    };
    const uint64_t pattern = 0x0101010101010101u * static_cast<unsigned char>(byte);
    if (n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return zeroBytes((uint64_t{head} | uint64_t{tail} << 32) ^ pattern) != 0;
    }
    const auto matches = [&](std::size_t at) {
        uint64_t w;
        std::memcpy(&w, p + at, 8);
        return zeroBytes(w ^ pattern) != 0;
    };
    for (std::size_t i = 0; i + 8 <= n; i += 8)
        if (matches(i)) return true;
    return matches(n - 8);
}

// The count of repetitions above which ValidateRepetitions answers 21.
int32_t RepeatLimit(const Term& term) {
    const std::optional<int32_t> limit = term.R ? WholeNumber::ParseInt32(*term.R) : std::nullopt;
    return limit ? *limit : std::numeric_limits<int32_t>::max();
}

X12Validator::Child ChildOf(const Term& term) {
    X12Validator::Child child;
    child.ChildTerm = &term;
    child.Kind = term.T;
    child.RepeatLimit = RepeatLimit(term);
    return child;
}

// Appends the terms of a segment's or composite's list and answers where
// they begin; a term the format set lacks fails and leaves nothing behind.
uint32_t AppendChildren(std::vector<X12Validator::Child>& into, const OrdinalList& terms, const FSet& set) {
    const std::size_t begin = into.size();
    try {
        if (terms)
            for (const int32_t ordinal : *terms) into.push_back(ChildOf(set.GetTerm(ordinal)));
    } catch (...) {
        into.resize(begin);
        throw;
    }
    return static_cast<uint32_t>(begin);
}

// The syntax rules of a definition: read at merge, or here when the set was
// not merged (a format set built in code).
std::shared_ptr<const SyntaxRules> SyntaxOf(const TextSet& texts, const std::shared_ptr<const SyntaxRules>& read) {
    if (!texts) return nullptr;
    return read ? read : SyntaxRules::Read(*texts);
}

const ValidateOptions& Defaults() {
    static const ValidateOptions defaults;
    return defaults;
}

}  // namespace

X12Validator::X12Validator(const Separators& separators, const ValidateOptions* options)
    : _options(options ? *options : Defaults()), _checks(_options) {
    UseSeparators(separators);
}

X12Validator::~X12Validator() = default;

std::unique_ptr<SegmentValidator> X12Validator::Make(const Separators& separators, const ValidateOptions* options) {
    return std::make_unique<X12Validator>(separators, options);
}

void X12Validator::UseSeparators(const Separators& separators) {
    _separators = separators;
    _element = Utf8Char(separators.DataElement);
    _component = Encoded(separators.ComponentDataElement);
    _repetition = Encoded(separators.RepetitionDataElement);
}

// --- what is known of the templates ------------------------------------------

void X12Validator::Forget(const FSet& set) {
    _segments.Clear();
    _composites.Clear();
    _children.clear();
    _components.clear();
    _elements.Clear();
    _described = &set;
}

X12Validator::SegmentInfo& X12Validator::DescribeNewSegment(int32_t ordinal, const FSet& set) {
    if (_described != &set) Forget(set);
    SegmentInfo& known = _segments.At(ordinal);
    if (known.SegmentTerm) return known;

    SegmentInfo info;
    const Term& term = set.GetTerm(ordinal);
    const Segment& definition = set.GetSegment(term.Id);
    info.Definition = &definition;
    const std::string_view tag = definition.Tag ? std::string_view(*definition.Tag) : std::string_view();
    // Compared exactly: a template segment named "st" is a body segment.
    if (tag == "ISA") info.Kind = Role::Interchange;
    else if (tag == "IEA") info.Kind = Role::InterchangeTrailer;
    else if (tag == "GS") info.Kind = Role::Group;
    else if (tag == "GE") info.Kind = Role::GroupTrailer;
    else if (tag == "ST") info.Kind = Role::Message;
    else if (tag == "SE") info.Kind = Role::MessageTrailer;
    else if (tag == "HL") info.Kind = Role::Hl;
    info.Numbered = definition.SeqC && !definition.SeqC->empty();
    if (info.Kind == Role::Body || info.Kind == Role::Hl) {
        info.ChildBegin = AppendChildren(_children, definition.S, set);
        info.ChildCount = static_cast<uint32_t>(_children.size() - info.ChildBegin);
        info.Syntax = SyntaxOf(definition.Rules, definition.Syntax);
    }
    info.SegmentTerm = &term;
    known = std::move(info);
    return known;
}

const X12Validator::CompositeInfo& X12Validator::DescribeComposite(const Term& term, const FSet& set) {
    if (_described != &set) Forget(set);
    CompositeInfo& known = _composites.At(term.O);
    if (known.Definition) return known;

    CompositeInfo info;
    const Composite& definition = set.GetComposite(term.Id);
    info.ComponentBegin = AppendChildren(_components, definition.S, set);
    info.ComponentCount = static_cast<uint32_t>(_components.size() - info.ComponentBegin);
    info.Syntax = SyntaxOf(definition.Rules, definition.Syntax);
    info.Definition = &definition;
    known = std::move(info);
    return known;
}

// A balancing rule looks only at the elements of the segments it names, so a
// segment no rule names skips the rules. Rules only ever come with a merge,
// which adds them at the end of the list.
bool X12Validator::Ruled(SegmentInfo& info, const FSet& set) const {
    const std::size_t count = set.Rules ? set.Rules->size() : 0;
    for (std::size_t i = info.RulesSeen; i < count && !info.Ruled; ++i)
        for (const Rule::Key& key : (*set.Rules)[i]->Keys())
            if (key.first == info.SegmentTerm->O) info.Ruled = true;
    info.RulesSeen = count;
    return info.Ruled;
}

// --- one segment ------------------------------------------------------------------

void X12Validator::Validate(std::string_view segment, int32_t ordinal, const FSet& set,
                            const std::optional<std::string_view>& messageId, const SegmentElements& elements) {
    if (_options.SNIPLevel < 2) return;
    _handed = &elements;
    _maxErrorsReached = ValidateSegments(segment, ordinal, set, messageId);
    _handed = nullptr;
}

bool X12Validator::ValidateSegments(std::string_view segment, int32_t ordinal, const FSet& set,
                                    const std::optional<std::string_view>& messageId) {
    const bool limitReached = _result.ErrorsCount() >= _options.MaxErrors;
    const std::string_view text = TrimLineBreaks(segment);
    if (text.empty()) {
        ++_segmentIndex;
        return limitReached;
    }
    SegmentInfo& info = DescribeSegment(ordinal, set);
    const int32_t counter = _segmentIndex;
    if (info.Kind == Role::Body || info.Kind == Role::Hl) [[likely]] {
        if (!limitReached) ValidateBody(text, info, counter, set);
    } else {
        ValidateEnvelopeSegment(text, info, counter, set, messageId, limitReached);
    }
    ++_segmentIndex;
    return limitReached;
}

// Envelope segments are few: kept out of the body segments' road so that
// road stays short.
void X12Validator::ValidateEnvelopeSegment(std::string_view text, const SegmentInfo& info, int32_t counter,
                                           const FSet& set, const std::optional<std::string_view>& messageId,
                                           bool limitReached) {
    const Segment& definition = *info.Definition;
    switch (info.Kind) {
    case Role::Interchange:
        _result.AddEnvelope(counter, text, definition, _separators);
        break;
    case Role::InterchangeTrailer:
        _result.AddEnvelopeTrailer(counter, text, definition, _separators);
        break;
    case Role::Group:
        try {
            _result.AddGroup(counter, text, definition, _separators);
        } catch (const GroupErrorContext::NoVersionError&) {
            // A GS without a version is a fault of the input: the same 211
            // the read loop answers at the group's ST when it does not
            // validate, not a failure of the library.
            throw ParserException(counter, kNoVersion);
        }
        break;
    case Role::GroupTrailer:
        _result.AddGroupTrailer(counter, text, definition, _separators);
        break;
    case Role::Message:
        if (messageId && _result.AddMessage(counter, text, definition, _separators, *messageId)) {
            _seq.clear();
            _hl.Clear();
        }
        if (!limitReached) CheckElementCount(text, info, counter, set);
        break;
    case Role::MessageTrailer:
        if (_result.AddMessageTrailer(counter, text, definition, _separators)) {
            if (limitReached) {
                _hl.Clear();
                _seq.clear();
            } else {
                EndTransactionSet(set);
            }
        }
        if (!limitReached) CheckElementCount(text, info, counter, set);
        break;
    case Role::Body:
    case Role::Hl:
        break;
    }
}

// ST and SE are checked as the control records need them, not element by
// element; an element past the definition is reported as in any other
// segment of the set.
void X12Validator::CheckElementCount(std::string_view text, const SegmentInfo& info, int32_t counter,
                                     const FSet& set) {
    const std::size_t count = info.Definition->S ? info.Definition->S->size() : 0;
    if (ErrorItem::HasElementsPast(text, count, _element))
        _result.AddError(info.SegmentTerm->O, counter, 0, static_cast<int32_t>(count), 0, kTooManyElements,
                         std::nullopt, set);
}

void X12Validator::EndTransactionSet(const FSet& set) {
    _hl.Validate(_options.SkipHLSeq, _result, set, _options.MaxErrors);
    _hl.Clear();
    // Any order: the result is put in order when it is read.
    if (!_options.SkipSeqCount)
        for (const auto& [key, numbers] : _seq) numbers.Validate(_result, set, _options.MaxErrors);
    _seq.clear();
    if (_options.SNIPLevel >= 3 && set.Rules)
        for (const auto& rule : *set.Rules) rule->Validate(_result, set);
}

void X12Validator::ValidateBody(std::string_view text, SegmentInfo& info, int32_t counter, const FSet& set) {
    const Term& term = *info.SegmentTerm;
    // This segment begins the next occurrence of a loop whose last one
    // collected sequence numbers.
    if (!_options.SkipSeqCount && !_seq.empty()) {
        if (const auto numbers = _seq.find(term.O); numbers != _seq.end()) {
            numbers->second.Validate(_result, set, _options.MaxErrors);
            _seq.erase(numbers);
        }
    }
    if (info.Numbered) SeqContext::Collect(_seq, text, *info.Definition, term, counter, _separators.DataElement, set);
    // The JSON writer found the same boundaries while writing the segment.
    std::size_t count;
    if (_handed && _element.Size == 1 && _handed->Describe(text, _element.Bytes[0])) {
        _cut = _handed->Bounds;
        count = _handed->Count;
    } else {
        count = SplitElements(text);
        _cut = _bounds.data();
    }
    if (info.Kind == Role::Hl) {
        // HL01 to HL04 are the most the hierarchy reads.
        std::string_view elements[4];
        const std::size_t read = std::min<std::size_t>(count, 4);
        for (std::size_t k = 0; k < read; ++k) elements[k] = SegmentElements::At(_cut, k, _element.Size);
        _hl.Add(std::span<const std::string_view>(elements, read), *info.Definition, term, counter, set);
    }
    ValidateSegment(text, count, info, counter, set);
}

// The elements of a segment after its tag, as bounds into _bounds (see
// SegmentElements); answers how many.
// A one-byte separator is found eight bytes at a time, each word's matches
// taken from its mask, so a segment costs one pass whatever its elements.
// _bounds grows with the elements found, a word's worth ahead, not with the
// segment's length: a long value would otherwise cost eight bytes of bounds
// per byte of text.
std::size_t X12Validator::SplitElements(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    // One bound more than the elements: the segment's end.
    const auto room = [this](std::size_t count, std::size_t more) {
        if (_bounds.size() <= count + more) [[unlikely]]
            _bounds.resize(std::max(_bounds.size() * 2, count + more + 1));
    };
    if (_element.Size != 1) {
        ElementCutter cutter(text, _element);
        cutter.Skip();
        std::string_view piece;
        while (cutter.Next(piece)) {
            room(count, 1);
            _bounds[count++] = piece.data() - _element.Size;
        }
        if (count != 0) _bounds[count] = piece.data() + piece.size();
        return count;
    }
    const char separator = _element.Bytes[0];
    // The tag is a few bytes: passed byte by byte, so every separator met
    // after it ends an element.
    std::size_t i = 0;
    while (i < n && p[i] != separator) ++i;
    if (i == n) return 0;
    room(0, 1);
    _bounds[0] = p + i++;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t pattern = 0x0101010101010101u * static_cast<unsigned char>(separator);
    for (; i + 8 <= n; i += 8) {
        const uint64_t x = Words::Load64(p + i) ^ pattern;
        // Bit 7 of each byte that equals the separator; no carry crosses a byte.
        uint64_t match = ~(((x & kLow7) + kLow7) | x | kLow7);
        if (match == 0) continue;
        room(count, 8);  // a word ends at most eight elements
        const char** const out = _bounds.data() + 1;
        for (; match != 0; match &= match - 1)
            out[count++] = p + i + (static_cast<std::size_t>(std::countr_zero(match)) >> 3);
    }
    room(count, 8);  // the tail ends at most seven, the last one more
    for (; i < n; ++i)
        if (p[i] == separator) _bounds[1 + count++] = p + i;
    _bounds[1 + count++] = p + n;
    return count;
}

void X12Validator::ValidateSegment(std::string_view text, std::size_t count, SegmentInfo& info, int32_t counter,
                                   const FSet& set) {
    if (text.empty()) return;
    _segmentOrdinal = info.SegmentTerm->O;
    _counter = counter;
    _format = &set;
    RuleContext* rules = nullptr;
    if (_options.SNIPLevel >= 4 && info.Syntax) {
        _segmentRules.Reset(*info.Syntax, _segmentOrdinal, counter);
        rules = &_segmentRules;
    }
    const bool balancing = _options.SNIPLevel >= 3 && set.Rules && Ruled(info, set);

    // Describing a composite adds to _components, never to _children, so
    // the children stay where they are while the segment is checked.
    Child* const children = _children.data() + info.ChildBegin;
    const std::size_t width = _element.Size;  // of the separators _cut bounds
    std::string_view previous;
    for (uint32_t k = 0; k < info.ChildCount; ++k) {
        Child& child = children[k];
        // Missing trailing elements are checked as empty values.
        const std::string_view value = k < count ? SegmentElements::At(_cut, k, width) : std::string_view();
        const auto position = static_cast<int32_t>(k);
        if (rules) rules->Add(position + 1, value, child.ChildTerm->O, position, 0, 0);
        if (child.Kind == KindElement) {
            ValidateElement(value, previous, child, position, 0, 0);
        } else if (child.Kind == KindComposite) {
            ValidateComposite(value, child, position);
        } else {
            throw Failure("Unexpected term type " + std::to_string(child.Kind) + " in segment " +
                          info.Definition->Tag.value_or(""));
        }
        previous = value;
        if (balancing)
            for (const auto& rule : *set.Rules)
                rule->Add(_segmentOrdinal, counter, child.ChildTerm->O, position + 1, value, _result, set);
    }
    if (count > info.ChildCount)
        _result.AddError(_segmentOrdinal, counter, 0, static_cast<int32_t>(info.ChildCount), 0, kTooManyElements,
                         std::nullopt, set);
    if (rules) rules->Validate(_result, set);
}

void X12Validator::ValidateComposite(std::string_view value, const Child& child, int32_t k) {
    if (_component.Size == 0) throw ArgumentNullError("ComponentDataElement");
    const Term& term = *child.ChildTerm;
    if (const int32_t code = ElementValidator::ValidateUsage(value, term)) {
        _result.AddError(_segmentOrdinal, _counter, term.O, k, 0, code, std::nullopt, *_format);
        return;
    }
    if (value.empty()) return;
    int32_t repetitions = 0;
    if (_repetition.Size != 0) {
        ElementCutter pieces(value, _repetition);
        std::string_view piece;
        while (pieces.Next(piece)) {
            if (repetitions == 0 || UnderLimit()) ValidateSingleComposite(piece, term, k, repetitions + 1);
            ++repetitions;
        }
    } else {
        ValidateSingleComposite(value, term, k, 0);
    }
    if (repetitions > child.RepeatLimit)
        if (const int32_t code = ElementValidator::ValidateRepetitions(value, repetitions, term))
            _result.AddError(_segmentOrdinal, _counter, term.O, k, repetitions, code, std::nullopt, *_format);
}

void X12Validator::ValidateSingleComposite(std::string_view value, const Term& term, int32_t k, int32_t r) {
    const CompositeInfo& composite = DescribeComposite(term, *_format);
    RuleContext* rules = nullptr;
    if (_options.SNIPLevel >= 4 && composite.Syntax) {
        _compositeRules.Reset(*composite.Syntax, _segmentOrdinal, _counter);
        rules = &_compositeRules;
    }
    ElementCutter parts(value, _component);
    std::string_view previous;
    bool more = true;
    const uint32_t count = composite.ComponentCount;
    Child* const components = _components.data() + composite.ComponentBegin;
    for (uint32_t c = 0; c < count; ++c) {
        // Every component is checked as a simple element, whatever its kind.
        Child& component = components[c];
        std::string_view part;
        if (more) more = parts.Next(part);
        const auto position = static_cast<int32_t>(c);
        if (rules) rules->Add(position + 1, part, component.ChildTerm->O, k, position, r);
        ValidateElement(part, previous, component, k, position, r);
        previous = part;
    }
    std::string_view extra;
    if (more && parts.Next(extra))
        _result.AddError(_segmentOrdinal, _counter, 0, k, static_cast<int32_t>(count), r, kTooManyComponents,
                         std::nullopt, *_format);
    if (rules) rules->Validate(_result, *_format);
}

[[gnu::always_inline]] inline void X12Validator::ValidateElement(std::string_view value, std::string_view previous,
                                                                 Child& child, int32_t k, int32_t c, int32_t r) {
    if (value.empty()) {
        if (const int32_t code = ElementValidator::ValidateUsage(value, *child.ChildTerm)) [[unlikely]]
            _result.AddError(_segmentOrdinal, _counter, child.ChildTerm->O, k, c, r, code, std::nullopt, *_format);
        return;
    }
    if (_repetition.Size != 0) {
        // Most values hold one repetition: checked as that piece at once.
        if (_repetition.Size == 1 && !HoldsByte(value, _repetition.Bytes[0])) {
            ValidateSingleElement(value, previous, child, k, c, 1);
            if (1 > child.RepeatLimit) [[unlikely]]
                ReportRepetitions(value, child, k, c, 1);
            return;
        }
        ValidateRepetitions(value, previous, child, k, c);
        return;
    }
    ValidateSingleElement(value, previous, child, k, c, r);
    // Without a repetition separator the count stays 0.
    if (0 > child.RepeatLimit) [[unlikely]]
        ReportRepetitions(value, child, k, c, 0);
}

void X12Validator::ValidateRepetitions(std::string_view value, std::string_view previous, Child& child, int32_t k,
                                       int32_t c) {
    int32_t repetitions = 0;
    ElementCutter pieces(value, _repetition);
    std::string_view piece;
    while (pieces.Next(piece)) {
        if (repetitions == 0 || UnderLimit()) ValidateSingleElement(piece, previous, child, k, c, repetitions + 1);
        ++repetitions;
    }
    if (repetitions > child.RepeatLimit) ReportRepetitions(value, child, k, c, repetitions);
}

void X12Validator::ReportRepetitions(std::string_view value, const Child& child, int32_t k, int32_t c,
                                     int32_t repetitions) {
    const Term& term = *child.ChildTerm;
    if (const int32_t code = ElementValidator::ValidateRepetitions(value, repetitions, term))
        _result.AddError(_segmentOrdinal, _counter, term.O, k, c, repetitions, code, std::string(value), *_format);
}

[[gnu::always_inline]] inline void X12Validator::ValidateSingleElement(std::string_view value,
                                                                       std::string_view previous, Child& child,
                                                                       int32_t k, int32_t c, int32_t r) {
    // The element's definition, described once by the element table and
    // kept with the child, so a value needs no lookup.
    if (!child.Element.Definition) [[unlikely]]
        child.Element = _elements.Get(*child.ChildTerm, *_format);
    ElementTable::Entry& element = child.Element;
    const CodeList& codes = element.Kind.Type == ElementValidator::ValueType::Code
                                ? ElementTable::Codes(element, *_format)
                                : kNoCodes;
    const ElementValidator::Findings found = _checks.CheckValue(value, previous, element.Kind, codes);
    if (found.Type != 0 || found.Length != 0 || found.Period != 0) [[unlikely]]
        ReportValue(found, value, child, k, c, r);
}

void X12Validator::ReportValue(const ElementValidator::Findings& found, std::string_view value, const Child& child,
                               int32_t k, int32_t c, int32_t r) {
    for (const int32_t code : {found.Type, found.Length, found.Period})
        if (code != 0)
            _result.AddError(_segmentOrdinal, _counter, child.ChildTerm->O, k, c, r, code, std::string(value),
                             *_format);
}

// --- the end pass ----------------------------------------------------------------

void X12Validator::Validate(const ParseSet& parseSet) {
    const auto& errors = parseSet.Errors();
    if (errors) {
        for (const ErrorSet& error : *errors)
            if (error.IsFailure())
                throw Failure("Validation was aborted due to critical parsing errors.");
        _result.AddErrors(*errors);
    }
    ValidateStructure(parseSet);
    _result.SetDataCount(static_cast<int32_t>(parseSet.Data()->size()));
}

void X12Validator::ValidateStructure(const ParseSet& parseSet) {
    const PlacedSegments* data = parseSet.Data();
    if (!data) throw ArgumentNullError("Data");
    const FSet* set = parseSet.Format();
    if (!set) throw ArgumentNullError("Format");

    _parseErrorPositions.clear();
    _parseErrorsDropped = false;
    if (const auto& errors = parseSet.Errors()) {
        for (const ErrorSet& error : *errors) _parseErrorPositions.push_back(error.Index - 1);
        std::sort(_parseErrorPositions.begin(), _parseErrorPositions.end());
        _parseErrorsDropped = errors->size() > static_cast<std::size_t>(ParseSet::MaxErrors);
    }

    // Control numbers are views into the records' own texts, which stay put
    // while the pass runs. Duplicates are found by sorting the numbers of a
    // list once rather than by a set that allocates per record.
    _interchangeNumbers.clear();
    for (EnvelopeErrorContext& envelope : _result.Envelopes()) {
        envelope.Validate(_result);
        _interchangeNumbers.push_back(NumberAt(envelope.ControlNumber(), envelope.Header().Index()));
        _groupNumbers.clear();
        for (GroupErrorContext& group : envelope.Groups()) {
            group.Validate(_result);
            _groupNumbers.push_back(NumberAt(group.ControlNumber(), group.Header().Index()));
            _setNumbers.clear();
            for (MessageErrorContext& message : group.Messages()) {
                if (HasParsingErrors(message, *data)) {
                    message.SetHasParsingErrors(true);
                    continue;
                }
                message.Validate(_result);
                _setNumbers.push_back(NumberAt(message.ControlNumber(), message.Header().Index()));
                Walk(message, *data, *set);
            }
            ReportDuplicates(_setNumbers, kDuplicateTransactionSet);
        }
        ReportDuplicates(_groupNumbers, kDuplicateGroup);
    }
    ReportDuplicates(_interchangeNumbers, kDuplicateInterchange);
}

void X12Validator::ReportDuplicates(std::vector<ControlNumber>& numbers, int32_t code) {
    // Records arrive in input order, so within a run of equal numbers the
    // first by position is the one that came first.
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        const ControlNumber& number = numbers[i];
        if (!number.Text.empty() && number.Hash == numbers[i - 1].Hash && number.Text == numbers[i - 1].Text)
            _result.AddError(number.Position, code);
    }
}

bool X12Validator::HasParsingErrors(const MessageErrorContext& message, const PlacedSegments& data) const {
    if (_parseErrorPositions.empty() || !message.Trailer()) return false;
    const int32_t header = message.Header().Index();
    const int32_t trailer = message.Trailer()->Index();
    if (header < 0 || trailer < header || static_cast<std::size_t>(trailer) >= data.size()) return false;
    // Errors past the parser's limit were not kept, and a segment the parser
    // left unplaced shows as a gap in the positions, its error kept or not.
    if (_parseErrorsDropped) return true;
    const auto first = static_cast<std::size_t>(header);
    const auto last = static_cast<std::size_t>(trailer);
    if (!data.Consecutive(first, last)) return true;
    const auto at = std::lower_bound(_parseErrorPositions.begin(), _parseErrorPositions.end(), data.Position(first));
    return at != _parseErrorPositions.end() && *at <= data.Position(last);
}

void X12Validator::Walk(const MessageErrorContext& message, const PlacedSegments& data, const FSet& set) {
    if (!message.Trailer() || _options.SNIPLevel < 2) return;
    // Structure errors stop at the limit, like element errors.
    if (_maxErrorsReached || _result.ErrorsCount() >= _options.MaxErrors) return;
    const int32_t header = message.Header().Index();
    const int32_t trailer = message.Trailer()->Index();
    if (header < 0 || trailer <= header || static_cast<std::size_t>(trailer) >= data.size()) return;
    const Message& definition = set.GetMessage(message.Id());
    const auto first = static_cast<std::size_t>(header);
    const std::span<const int32_t> ordinals = data.Ordinals().subspan(first, static_cast<std::size_t>(trailer) - first + 1);
    _walk.Run(ordinals, data.Position(first), definition, set, _result, _options.MaxErrors);
}

}  // namespace Rov::Uridodu
