#include "x12/BaseWriter.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>

#include "formats/Failures.h"
#include "text/Unicode.h"
#include "text/Words.h"
#include "x12/SegmentHelper.h"
#include "x12/WriterHelpers.h"
#include "x12/X12Reader.h"

namespace Rov::Uridodu {

namespace {

// ISA12 versions above this one may declare a repetition separator in ISA11.
constexpr int32_t kLastVersionWithoutRepetition = 401;

// What a reader answers for an ST without a version.
constexpr int kNoVersion = 211;

std::string_view WithoutByteOrderMark(std::string_view json) noexcept {
    if (json.size() >= 3 && json.compare(0, 3, "\xEF\xBB\xBF") == 0) json.remove_prefix(3);
    return json;
}

inline void Put(ByteBuffer& out, const Utf8Char& c) {
    if (c.Size == 1)
        out.Push(c.Bytes[0]);
    else
        out.Append(c.Bytes, c.Size);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// High bit set in each byte of x that is zero (exact for the lowest one).
constexpr uint64_t ZeroBytes(uint64_t x) noexcept { return (x - kOnes) & ~x & kHighs; }

}  // namespace

BaseWriter::BaseWriter(std::string_view json) : _input(WithoutByteOrderMark(json)), _reader(_input) {}

BaseWriter::~BaseWriter() = default;

void BaseWriter::InitSeparators(const std::optional<Rov::Uridodu::Separators>& given) {
    SetSeparators(given ? *given : ReadSeparators());
}

void BaseWriter::SetSeparators(const Rov::Uridodu::Separators& separators) {
    _separators = separators;
    _terminator = separators.Segment ? Utf8Char(*separators.Segment) : Utf8Char();
    _element = Utf8Char(separators.DataElement);
    _hasComponent = separators.ComponentDataElement.has_value();
    _component = _hasComponent ? Utf8Char(*separators.ComponentDataElement) : Utf8Char();
    _hasRepetition = separators.RepetitionDataElement.has_value();
    _repetition = _hasRepetition ? Utf8Char(*separators.RepetitionDataElement) : Utf8Char();
    MakeDelimiters(_elementDelimiters, {&_terminator, &_element, &_repetition});
    MakeDelimiters(_allDelimiters, {&_terminator, &_element, &_component, &_repetition});
    MakeDelimiters(_envelopeDelimiters, {&_terminator, &_element});
    _tagChecked = false;
}

void BaseWriter::MakeDelimiters(Delimiters& set, std::initializer_list<const Utf8Char*> members) noexcept {
    set = Delimiters{};
    set.wordCheck = true;
    for (const Utf8Char* c : members) {
        if (c->Size == 0) continue;
        set.start[static_cast<unsigned char>(c->Bytes[0])] = true;
        if (c->Size != 1 || c->Bytes[0] == '\0') set.wordCheck = false;
        else set.words[set.count] = kOnes * static_cast<unsigned char>(c->Bytes[0]);
        set.members[set.count++] = c;
    }
    for (int word = set.count; word < 4; ++word) set.words[word] = set.words[0];
}

std::optional<char32_t> BaseWriter::SingleCharacter(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    char32_t c = 0;
    if (Unicode::DecodeUtf8(text.data(), text.data() + text.size(), c) != text.size()) return std::nullopt;
    return c;
}

Rov::Uridodu::Separators BaseWriter::MakeSeparators(char32_t segment, char32_t dataElement,
                                                    std::optional<std::string_view> isa11,
                                                    std::optional<std::string_view> isa12,
                                                    std::optional<std::string_view> isa16,
                                                    std::string_view isa16Name) {
    Rov::Uridodu::Separators separators;
    separators.Segment = segment;
    separators.DataElement = dataElement;
    // A delimiter given wrongly is named before one that is missing.
    const auto repetition = isa11 ? SingleCharacter(*isa11) : std::nullopt;
    if (isa11 && !repetition) throw Failure("Invalid repetition separator");
    const auto component = isa16 ? SingleCharacter(*isa16) : std::nullopt;
    if (isa16 && !component) throw Failure("Invalid component separator");
    if (dataElement == U'\0') throw Failure("Invalid element separator");
    // Every element separator would end the segment.
    if (segment == dataElement) throw Failure("Invalid SegmentDelimiter: it is the DataElementDelimiter");
    if (!component) throw Failure("Invalid component separator");
    if (!repetition) throw Failure("Invalid repetition separator");
    separators.ComponentDataElement = component;
    CheckDelimiter(component.value_or(U'\0'), Delimiter::Component, "Invalid value of " + std::string(isa16Name));
    // The same rule as the X12 reader's: a repetition separator only from
    // version 00402 on, and never a letter or digit (ISA11 of older versions
    // holds a code such as "U").
    const char32_t declared = repetition.value_or(U'\0');
    const auto version = isa12 ? WriterHelpers::ParseInt32(*isa12) : std::nullopt;
    if (version && *version > kLastVersionWithoutRepetition && !Unicode::IsLetterOrDigit(declared))
        separators.RepetitionDataElement = declared;
    return separators;
}

void BaseWriter::CheckDelimiter(char32_t c, Delimiter kind, std::string_view refusal) {
    const char* const role = kind == Delimiter::Terminator ? "segment terminator"
                             : kind == Delimiter::Element  ? "data element separator"
                                                           : "component separator";
    // The reader tells a later ISA by a fourth character that is no letter
    // or digit, and finds none of these three among letters and digits.
    if (Unicode::IsLetterOrDigit(c))
        throw Failure(std::string(refusal) + ": the " + role + Shown(c) +
                      " is a letter or digit, which a reader takes for no delimiter");
    // The terminator ends the ISA; the other two stand inside it.
    if (kind != Delimiter::Terminator && (c == U'\r' || c == U'\n'))
        throw Failure(std::string(refusal) + ": the " + role + Shown(c) +
                      " is a line break, which a reader refuses inside the ISA");
}

std::string BaseWriter::Shown(char32_t c) {
    std::string text;
    if (c > 0x20 && c < 0x7F) {
        text += " '";
        text += static_cast<char>(c);
        text += '\'';
    }
    char code[16];
    std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(c));
    return text += code;
}

// ---- writing ---------------------------------------------------------------

[[noreturn]] void BaseWriter::Remember() {
    try {
        throw;
    } catch (const std::exception& e) {
        _failure = MessageOf(e);
    } catch (...) {
        _failure = "An unknown failure was raised.";
    }
    throw;
}

bool BaseWriter::Write() {
    if (_failure) throw Failure(*_failure);
    _segment.Clear();
    try {
        return WriteSegment(_segment);
    } catch (...) {
        _segment.Clear();
        Remember();
    }
}

std::string BaseWriter::WriteToEnd(std::string_view postfix) {
    ByteBuffer out;
    WriteToEnd(postfix, out);
    return std::string(out.View());
}

void BaseWriter::WriteToEnd(std::string_view postfix, ByteBuffer& out, std::size_t maxSize) {
    if (_failure) throw Failure(*_failure);
    // The postfix repeats after every segment (and gaps in positions pad
    // with separators), so the text may grow to many times the document's
    // size: the bound is tested as it grows, not once it is all there.
    const auto tooLarge = [maxSize] {
        throw std::length_error("The result is larger than " + std::to_string(maxSize) +
                                " bytes and cannot be returned.");
    };
    try {
        // The X12 text is several times smaller than its JSON.
        out.Reserve(_input.size() / 4);
        if (postfix.empty()) {
            while (WriteSegment(out))
                if (out.Size() > maxSize) [[unlikely]]
                    tooLarge();
        } else if (postfix.size() == 1) {
            while (WriteSegment(out)) {
                if (out.Size() >= maxSize) [[unlikely]]
                    tooLarge();
                out.Push(postfix[0]);
            }
        } else {
            while (WriteSegment(out)) {
                if (out.Size() > maxSize || postfix.size() > maxSize - out.Size()) [[unlikely]]
                    tooLarge();
                out.Append(postfix);
            }
        }
    } catch (...) {
        Remember();
    }
}

bool BaseWriter::WriteSegment(ByteBuffer& out) {
    if (!_separators.Segment) throw ArgumentNullError("Separators.Segment");
    const std::size_t start = out.Size();
    for (;;) {
        // Most members are "name":"value" pairs: one step reads both.
        std::string_view plainName;
        if (_reader.ReadPlainStringMember(plainName)) {
            _name = plainName;
            _nameCopied = false;
            const int depth = _reader.Depth();
            OnName(depth, out);
            OnString(depth, out);
            continue;
        }
        if (!_reader.Read()) break;
        const int depth = _reader.Depth();
        switch (_reader.TokenType()) {
            case JsonTokenType::PropertyName:
                _nameCopied = _reader.HasEscapes();
                if (_nameCopied)
                    _nameCopy.assign(_reader.GetString());
                else
                    _name = _reader.GetString();
                OnName(depth, out);
                if (_passOver) [[unlikely]] {
                    _passOver = false;
                    _reader.Skip();
                }
                break;
            case JsonTokenType::String:
                OnString(depth, out);
                break;
            case JsonTokenType::StartObject:
                if (depth == 0) _headDepth = 1;
                if (depth < 64) _arrays &= ~(uint64_t{1} << depth);
                OnStartObject(depth, out);
                break;
            case JsonTokenType::EndObject:
                if (OnEndObject(depth, out)) {
                    _wroteSegment = true;
                    return true;
                }
                break;
            case JsonTokenType::StartArray:
                if (depth == 0) _headDepth = 2;
                OnStartArray(depth);
                break;
            case JsonTokenType::Number:
            case JsonTokenType::True:
            case JsonTokenType::False:
                OnScalar(depth, _reader.TokenType());
                break;
            case JsonTokenType::Null:
                OnNull(depth);
                break;
            default:
                // Closing brackets of arrays.
                break;
        }
    }
    if (out.Size() != start) out.CommitTo(out.View().data() + start);
    return false;
}

// The member name is in _name (or _nameCopy).
void BaseWriter::OnName(int depth, ByteBuffer& out) {
    const std::string_view name = Name();

    if (_segmentDepth == 0 || _segmentDepth >= depth) {
        // Outside a segment: the name may start one.
        const std::string_view tag = WriterHelpers::GetSegmentTag(name);
        _hasTag = WriterHelpers::IsSegment(tag);
        if (_hasTag) {
            if (tag.size() != _tagSize || std::memcmp(_tag, tag.data(), tag.size()) != 0) {
                _tagSize = static_cast<uint8_t>(tag.size());
                std::memcpy(_tag, tag.data(), tag.size());
                _tagChecked = false;
            }
        }
        _segmentDepth = 0;
        _compositeDepth = 0;
        return;
    }
    // An element of the open segment, or a component of its composite.
    _valuesSinceName = 0;
    if (depth == _segmentDepth + 1) {
        Put(out, _element);
        _separatorWritten = true;
    }
    if (_compositeDepth >= depth) _compositeDepth = 0;
    const int32_t position = WriterHelpers::GetElementPosition(name);
    // Positions outside 0..99 are refused: X12 has no others, and a gap
    // from a negative one to a positive one would pad with billions of
    // separators.
    if (position < 0 || position > MaxPosition)
        throw Failure("Invalid element " + std::string(name) + ": its position is not one from 0 to 99");
    if (depth > _positionsTop) _positionsTop = depth;
    const int32_t last = _positions[depth];
    const int32_t gap = position - last - 1;
    _positions[depth] = position;
    if (depth == _segmentDepth + 1) _elementPosition = position;
    if (gap != 0) [[unlikely]] {
        if (gap > 0) {
            const Utf8Char& separator = _compositeDepth > 0 ? _component : _element;
            for (int32_t i = 0; i < gap; ++i) Put(out, separator);
        } else if (_countTrailer && depth == _segmentDepth + 1 && position <= 1) {
            // A trailer's count went out with its tag, so element 1 counts as
            // written and a member at position 1 lands here: the document's
            // own count is passed over, with the separator just written for
            // it. One at position 0 does not take element 1's place from it.
            // Neither moves the last position back.
            _positions[depth] = last;
            if (position == 1) {
                out.CommitTo(out.View().data() + out.Size() - _element.Size);
                _separatorWritten = false;
                _passOver = true;
            }
        } else {
            // Values are written in document order: a member whose position
            // is not past the last one would land at another position (a
            // JSON tool that sorts or reorders members does this), so the
            // document is refused rather than written wrongly.
            throw Failure("Invalid element " + std::string(name) +
                          ": its position does not follow the member before it");
        }
    }
}

BaseWriter::EnvelopeRole BaseWriter::RoleOf(std::string_view tag) noexcept {
    // Most tags play no part: only one of two or more bytes that starts
    // with one of these letters, in either case, may. This runs for most
    // segments, so the test comes first and inline.
    const auto first = static_cast<unsigned char>(tag.size() >= 2 ? tag[0] : 'x') & 0xDF;
    if (first != 'S' && first != 'G' && first != 'I' && first != 'T') [[likely]]
        return EnvelopeRole::None;
    return EnvelopeRoleOf(tag);
}

// As the X12 reader classes tags: ST, SE and GS in any letter case (it
// starts and ends its transaction sets and groups at them), the others as
// they stand.
BaseWriter::EnvelopeRole BaseWriter::EnvelopeRoleOf(std::string_view tag) noexcept {
    if (tag.size() == 2) {
        // Clearing bit 5 of a byte upper-cases exactly the ASCII letters
        // among those of ST, SE and GS.
        const char first = static_cast<char>(tag[0] & 0xDF), second = static_cast<char>(tag[1] & 0xDF);
        if (first == 'S' && second == 'T') return EnvelopeRole::Set;
        if (first == 'S' && second == 'E') return EnvelopeRole::SetEnd;
        if (first == 'G' && second == 'S') return EnvelopeRole::Group;
        return tag[0] == 'G' && tag[1] == 'E' ? EnvelopeRole::GroupEnd : EnvelopeRole::None;
    }
    if (tag == "ISA") return EnvelopeRole::Interchange;
    if (tag == "IEA") return EnvelopeRole::InterchangeEnd;
    if (tag == "TA1") return EnvelopeRole::Ack;
    return EnvelopeRole::None;
}

// An envelope segment whose tag was just written takes its place in the
// counts; a trailer gets its count as element 1. Each count is complete when
// its trailer starts, so a merge needs no look-ahead. A GE or IEA without
// its header counts from the last envelope segment that opened or closed its
// level: what a reader of the X12 gathers into the container it opens for
// it.
void BaseWriter::CountEnvelopeSegment(ByteBuffer& out) {
    switch (_tagRole) {
        case EnvelopeRole::None: break;
        case EnvelopeRole::Set: ++_sets; _segments = 1; break;
        case EnvelopeRole::SetEnd: WriteCount(++_segments, out); _segments = 0; break;
        case EnvelopeRole::Group: ++_groups; _sets = _segments = 0; break;
        case EnvelopeRole::GroupEnd: WriteCount(_sets, out); _sets = _segments = 0; break;
        case EnvelopeRole::Interchange: _groups = _sets = _segments = 0; break;
        case EnvelopeRole::InterchangeEnd: WriteCount(_groups, out); _groups = _sets = _segments = 0; break;
        // An acknowledgment is no part of a transaction set or group.
        case EnvelopeRole::Ack: break;
    }
}

// Element 1 of the open trailer.
void BaseWriter::WriteCount(int64_t count, ByteBuffer& out) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));
    // No delimiter is a digit (CheckDelimiter, and the repetition separator
    // is never a letter or digit), so a count cuts nothing.
    Put(out, _element);
    out.Append(text);
    const int depth = _segmentDepth + 1;
    _positions[depth] = 1;
    if (depth > _positionsTop) _positionsTop = depth;
    _elementPosition = 1;
    _countTrailer = true;
}

void BaseWriter::OnStartObject(int depth, ByteBuffer& out) {
    // A member that names no segment (nor one named by the empty name)
    // opens a container: an interchange, group, transaction set or loop.
    if (!_hasTag || _tagSize == 0) [[unlikely]] {
        OnContainerOutsideSegment(depth, false);
        OpenContainer(depth);
        return;
    }
    if (_segmentDepth == 0 || _segmentDepth == depth) {
        _segmentDepth = depth;
        const std::string_view tag(_tag, _tagSize);
        // Checked once per tag and delimiter set, not once per segment: an
        // array of segments repeats its tag.
        if (!_tagChecked) {
            CheckTag();
            _tagRole = RoleOf(tag);
            _tagChecked = true;
        }
        // Counted before the tag's bytes are stored, which the compiler must
        // assume could change any member.
        const EnvelopeRole role = _tagRole;
        if (role == EnvelopeRole::None) [[likely]] {
            ++_segments;
            // A body segment belongs to the transaction set the reader has
            // open, in the object that set's ST stands in.
            if (_openObject[2] != _readerObject[2]) [[unlikely]]
                RefuseBodySegment();
        }
        // The tag buffer is copied whole: one fixed-size store.
        char* to = out.Reserve(sizeof _tag);
        std::memcpy(to, _tag, sizeof _tag);
        out.CommitTo(to + tag.size());
        _valueDelimiters = &_elementDelimiters;
        if (role != EnvelopeRole::None) [[unlikely]]
            OnEnvelopeSegment(role, depth, out);
        return;
    }
    if (_segmentDepth < depth) {
        // A composite: an element's value, or an entry of an element's
        // array of repetitions. Anywhere deeper an object stands where a
        // component's text belongs.
        // The ISA has no composites (and inside it no component separator
        // is in force).
        if ((depth != _segmentDepth + 1 && !(depth == _segmentDepth + 2 && ArrayAt(depth - 1))) ||
            _tagRole == EnvelopeRole::Interchange) [[unlikely]]
            throw Failure("Invalid value of " + std::string(Name()) + ": an object where text belongs");
        // A further composite at the same depth is a repetition.
        if (_compositeDepth == depth) {
            if (!_hasRepetition) throw Failure("Invalid repetition separator");
            Put(out, _repetition);
            _separatorWritten = true;
        }
        _compositeDepth = depth;
        return;
    }
    // An item of an array outside any segment, after a segment deeper in.
    OpenContainer(depth);
}

inline bool BaseWriter::OnEndObject(int depth, ByteBuffer& out) {
    if (_segmentDepth == depth && depth != 0) {
        // The segment holds its tag at least.
        const char last = out.View().back();
        if (last == '\r' || last == '\n') [[unlikely]]
            RefuseLineBreakAtEnd(last);
        Put(out, _terminator);
        if (_inEnvelope) [[unlikely]]
            EndEnvelopeSegment(out);
        for (int d = _segmentDepth + 1; d <= _positionsTop; ++d) _positions[d] = 0;
        _positionsTop = 0;
        _countTrailer = false;
        return true;
    }
    if (_segmentDepth != 0 && depth > _segmentDepth) {
        // The components of the next composite start again from position 1.
        if (_compositeDepth == depth) _positions[depth + 1] = 0;
        return false;
    }
    CloseContainer(depth);
    return false;
}

void BaseWriter::OnString(int depth, ByteBuffer& out) {
    if (_segmentDepth > 0 && depth > _segmentDepth) {
        // Inside a composite a value starts the next component, except the
        // later strings of a component's array: those are repetitions of one
        // component, as the parse road cut them, and go back the same way.
        if (!_separatorWritten) {
            // The trailer's count member, read in one step with its name.
            if (_passOver) [[unlikely]] {
                _passOver = false;
                return;
            }
            if (_compositeDepth > 0 && !(depth > _compositeDepth + 1 && _valuesSinceName > 0)) {
                Put(out, _component);
            } else {
                if (!_hasRepetition) throw Failure("Invalid repetition separator");
                Put(out, _repetition);
            }
        }
        _separatorWritten = false;
        ++_valuesSinceName;
        const std::string_view value = _reader.GetString();
        // A simple element may hold the component separator: only a
        // composite is cut at it.
        AppendValue(value, _compositeDepth > 0 ? _allDelimiters : *_valueDelimiters, out);
        if (_inHeader && depth == _segmentDepth + 1) [[unlikely]]
            OnHeaderValue(value);
        return;
    }
    OnValueOutsideSegment(depth, _reader.GetString(), "a string");
}

// An element of the interchange's ISA, written: elements 11, 12 and 16 give
// the interchange's delimiters once the ISA ends.
void BaseWriter::OnHeaderValue(std::string_view value) {
    // A reader refuses an ISA holding a line break.
    if (const std::size_t at = value.find_first_of("\r\n"); at != std::string_view::npos)
        throw Failure("Invalid value of " + std::string(Name()) + ": it holds a line break" +
                      Shown(static_cast<unsigned char>(value[at])) +
                      ", which a reader refuses inside the ISA");
    if (_elementPosition == 11) _isa11.emplace(value);
    else if (_elementPosition == 12) _isa12.emplace(value);
    else if (_elementPosition == 16) {
        _isa16.emplace(value);
        _isa16Name.assign(Name());
    }
}

// A number, true or false. Inside a segment it stands where a value's text
// belongs; outside one it is taken as a string there is, but it is no text
// a delimiter could be.
void BaseWriter::OnScalar(int depth, JsonTokenType type) {
    const char* const what = KindOf(type);
    if (_segmentDepth > 0 && depth > _segmentDepth) RefuseValue(Name(), what);
    OnValueOutsideSegment(depth, std::nullopt, what);
}

// Inside a segment null leaves its position empty, and so does a member
// whose value is null anywhere but "ISA"; an item of an array outside a
// segment is an object.
void BaseWriter::OnNull(int depth) {
    if (_segmentDepth == 0 || depth <= _segmentDepth) [[unlikely]] {
        if (ArrayAt(depth - 1)) RefuseItem(depth, "null");
        RefuseNonObjectHeader("null");
    }
}

// A value outside any segment (text, or none for a number, true or false;
// `what` says which) stands only under the names passed over, never as an
// item of an array; the delimiter members of an interchange object set the
// delimiters of the segments that follow, its ISA first.
void BaseWriter::OnValueOutsideSegment(int depth, std::optional<std::string_view> text, const char* what) {
    if (ArrayAt(depth - 1)) RefuseItem(depth, what);
    RefuseNonObjectHeader(what);
    const std::string_view name = Name();
    if (!name.empty() && !PassedOver(name))
        throw Failure("Invalid JSON - property name " + std::string(name) + " was not expected");
    if (depth != _headDepth) return;
    const bool terminator = name == kSegmentDelimiter;
    if (!terminator && name != kDataElementDelimiter) return;
    const auto c = text ? SingleCharacter(*text) : std::nullopt;
    if (!c) throw Failure(terminator ? "Invalid SegmentDelimiter" : "Invalid DataElementDelimiter");
    CheckDelimiter(*c, terminator ? Delimiter::Terminator : Delimiter::Element,
                   terminator ? "Invalid SegmentDelimiter" : "Invalid DataElementDelimiter");
    Rov::Uridodu::Separators separators = _separators;
    if (terminator)
        separators.Segment = *c;
    else
        separators.DataElement = *c;
    SetSeparators(separators);
    // A reader learns an interchange's delimiters from its ISA alone.
    _undeclaredDelimiters = *separators.Segment != _isaTerminator || separators.DataElement != _isaElement;
}

// Inside a segment an array holds the repetitions of an element (its own
// value) or of a component (the value of a composite's member); nested in
// another array, or deeper in a composite, it stands where text belongs.
void BaseWriter::OnStartArray(int depth) {
    if (_segmentDepth == 0 || depth <= _segmentDepth) {
        OnContainerOutsideSegment(depth, true);
        RefuseNonObjectHeader("an array");
        if (depth < 64) {
            _arrays |= uint64_t{1} << depth;
            _arrayNames[depth] = KeptName(_arrayNameCopies[depth]);
        }
        return;
    }
    if (depth < 64) _arrays |= uint64_t{1} << depth;
    const bool elementRepetitions = depth == _segmentDepth + 1;
    const bool componentRepetitions = _compositeDepth > 0 && depth == _compositeDepth + 1;
    // The ISA has no repetitions: a reader takes its elements as they stand.
    if ((!elementRepetitions && !componentRepetitions) || _tagRole == EnvelopeRole::Interchange) [[unlikely]]
        RefuseValue(Name(), "an array");
}

void BaseWriter::RefuseContainerUnder(std::string_view name, bool array) {
    RefuseValue(name, array ? "an array" : "an object");
}

const char* BaseWriter::KindOf(JsonTokenType type) noexcept {
    switch (type) {
        case JsonTokenType::StartObject: return "an object";
        case JsonTokenType::StartArray: return "an array";
        case JsonTokenType::String: return "a string";
        case JsonTokenType::Number: return "a number";
        case JsonTokenType::True: return "true";
        case JsonTokenType::False: return "false";
        case JsonTokenType::Null: return "null";
        default: return "a token";
    }
}

void BaseWriter::RefuseValue(std::string_view name, const char* what, bool object) {
    throw Failure("Invalid value of " + std::string(name) + ": " + what +
                  (object ? " where an object belongs" : " where text belongs"));
}

// _tagSize is 1 to 12 here.
inline void BaseWriter::CheckTag() const {
    if (_tagSize <= 8 && _allDelimiters.wordCheck) [[likely]] {
        const uint64_t word = Words::Load64(_tag);
        // The high bit of each byte below 0x21 or above 0x7E, or equal to a
        // delimiter (a borrow or carry runs on only from such a byte); the
        // shift keeps those of the tag's bytes, the low ones.
        const uint64_t* const delimiters = _allDelimiters.words;
        const uint64_t flagged = ((((word - kOnes * 0x21) & ~word) | (word + kOnes) | word) & kHighs) |
                                 ZeroBytes(word ^ delimiters[0]) | ZeroBytes(word ^ delimiters[1]) |
                                 ZeroBytes(word ^ delimiters[2]) | ZeroBytes(word ^ delimiters[3]);
        if ((flagged << (64 - 8 * _tagSize)) == 0) [[likely]]
            return;
    }
    CheckTagSlowly(std::string_view(_tag, _tagSize));
}

// A reader trims the white space before a tag and keeps the rest of the tag
// as it stands, which no template holds: a tag with a control character or
// white space in it reads back as another segment, or as none.
void BaseWriter::CheckTagSlowly(std::string_view tag) const {
    if (const Utf8Char* found = FindDelimiter(tag, _allDelimiters))
        throw Failure("Invalid segment " + std::string(tag) + ": its tag holds " + NameOf(*found));
    const char* p = tag.data();
    const char* const end = p + tag.size();
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte > 0x20 && byte < 0x7F) [[likely]] {
            ++p;
            continue;
        }
        char32_t c = 0;
        p += Unicode::DecodeUtf8(p, end, c);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control || Unicode::IsWhiteSpace(c))
            throw Failure("Invalid segment " + std::string(tag) + ": its tag holds " +
                          (control ? "a control character" : "white space") + Shown(c) +
                          ", which does not read back as that tag");
    }
}

// A reader trims CR and LF before a segment terminator: a segment whose text
// ends in one reads back without it.
void BaseWriter::RefuseLineBreakAtEnd(char lineBreak) const {
    throw Failure("Invalid value of " + std::string(Name()) + ": it ends its segment with a line break" +
                  Shown(static_cast<unsigned char>(lineBreak)) + ", which a reader trims");
}

bool BaseWriter::NamesInterchangeHeader(std::string_view name) noexcept {
    const std::string_view tag = WriterHelpers::GetSegmentTag(name);
    return WriterHelpers::IsSegment(tag) && EnvelopeRoleOf(tag) == EnvelopeRole::Interchange;
}

std::string_view BaseWriter::ArrayName(int depth) const noexcept {
    return depth <= 1 ? std::string_view("the document") : _arrayNames[static_cast<std::size_t>(depth - 1)];
}

void BaseWriter::RefuseItem(int depth, const char* what) const {
    throw Failure("Invalid item of " + std::string(ArrayName(depth)) + ": " + what +
                  " where an object belongs");
}

// The ISA of an interchange has been written: its elements 11, 12 and 16
// give the repetition and component separators of the interchange.
void BaseWriter::EndInterchangeHeader(const ByteBuffer& out) {
    _inHeader = false;
    const std::size_t length = Unicode::Utf16Length(out.View().substr(_envelopeStart));
    if (length > X12Reader::HeaderWindow)
        throw Failure("Invalid segment ISA: it is " + std::to_string(length) +
                      " characters long, and a reader looks for an interchange's delimiters only in "
                      "the first " + std::to_string(X12Reader::HeaderWindow) + " of its ISA");
    SetSeparators(
        MakeSeparators(*_separators.Segment, _separators.DataElement, _isa11, _isa12, _isa16, _isa16Name));
    _isaTerminator = *_separators.Segment;
    _isaElement = _separators.DataElement;
    _undeclaredDelimiters = false;
}

// ---- the envelope as a reader sees it --------------------------------------

namespace {

const char* const kLevelNames[] = {"interchange", "group", "transaction"};

}  // namespace

// What a reader keeps of the envelope segments whose definition is its own
// (ST and SE are defined by each transaction set's template): elements past
// these it drops, or, past ISA16, takes for no interchange at all.
int32_t BaseWriter::ElementsKept(EnvelopeRole role) noexcept {
    switch (role) {
        case EnvelopeRole::Interchange: return 16;
        case EnvelopeRole::Group: return 8;
        case EnvelopeRole::Ack: return 5;
        case EnvelopeRole::GroupEnd:
        case EnvelopeRole::InterchangeEnd: return 2;
        default: return MaxPosition;
    }
}

// The writer follows the containers a reader of the X12 opens and closes
// as the segments come, the way its JSON writer does, and holds each
// segment to the object that reader would put it in. The tag is in the
// output already; the segment starts at depth.
void BaseWriter::OnEnvelopeSegment(EnvelopeRole role, int depth, ByteBuffer& out) {
    _envelopeName = KeptName(_envelopeNameCopy);
    // An item of an array of segments is a member of the object around.
    PlaceEnvelopeSegment(role, ArrayAt(depth - 1) ? depth - 1 : depth);
    // A reader takes ST, SE and GS in any letter case for what they are, but
    // places them only in capitals (the tags of the envelope and of every
    // template): wherever it stands, such a segment is one it refuses.
    if ((role == EnvelopeRole::Set || role == EnvelopeRole::SetEnd || role == EnvelopeRole::Group) &&
        ((_tag[0] | _tag[1]) & 0x20) != 0) {
        const char* const tag = role == EnvelopeRole::Set ? "ST" : role == EnvelopeRole::SetEnd ? "SE" : "GS";
        RefuseSegment(std::string("a reader takes its tag for ") + tag + ", but places only " + tag + " in capitals");
    }
    _inEnvelope = true;
    _envelopeStart = out.Size() - _tagSize;
    CountEnvelopeSegment(out);
    // A TA1 is checked element by element, as a body segment is.
    if (role != EnvelopeRole::Ack) _valueDelimiters = &_envelopeDelimiters;
    if (role == EnvelopeRole::Interchange) {
        // The ISA declares the component and repetition separators of its
        // interchange (its elements 11 and 16 hold them), so inside it only
        // the terminator and the element separator are delimiters.
        _inHeader = true;
        _isa11.reset();
        _isa12.reset();
        _isa16.reset();
        Rov::Uridodu::Separators separators = _separators;
        separators.ComponentDataElement.reset();
        separators.RepetitionDataElement.reset();
        SetSeparators(separators);
    }
}

void BaseWriter::PlaceEnvelopeSegment(EnvelopeRole role, int memberDepth) {
    const bool inSet = _readerObject[2] != kNoObject;
    if (role == EnvelopeRole::SetEnd) {
        if (!inSet) RefuseSegment("it stands outside any transaction set (no ST before it)");
        RequireDepth(memberDepth, 2);
        ContinueLevel(2);
        _readerObject[2] = kNoObject;
        return;
    }
    // A reader refuses a transaction set without its SE before any other
    // envelope segment; at the end of the input it is a cut input.
    if (inSet) RefuseSegment("the transaction set before it has no SE, which a reader refuses");
    if (role != EnvelopeRole::Interchange && _undeclaredDelimiters)
        RefuseSegment("its interchange object's delimiters differ from the last ISA's, and no ISA declares them");
    switch (role) {
        case EnvelopeRole::Interchange:
            RequireDepth(memberDepth, 0);
            StartLevel(0);
            _readerObject[1] = kNoObject;
            _groupsOpen = false;
            _interchangeAck = false;
            break;
        case EnvelopeRole::InterchangeEnd:
            RequireDepth(memberDepth, 0);
            _readerObject[1] = kNoObject;
            EnterLevel(0);
            _readerObject[0] = kNoObject;
            _groupsOpen = false;
            break;
        case EnvelopeRole::Group:
            RequireDepth(memberDepth, 1);
            _readerObject[1] = kNoObject;
            EnterLevel(0);
            _groupsOpen = true;
            StartLevel(1);
            break;
        case EnvelopeRole::GroupEnd:
            RequireDepth(memberDepth, 1);
            EnterGroup();
            _readerObject[1] = kNoObject;
            break;
        case EnvelopeRole::Set:
            RequireDepth(memberDepth, 2);
            EnterGroup();
            StartLevel(2);
            break;
        case EnvelopeRole::Ack:
            // The first TA1 of an interchange, before its groups, is the
            // interchange's member; any other one an object of its own in
            // the array open where it comes.
            EnterLevel(0);
            if (!_groupsOpen && !_interchangeAck) {
                RequireDepth(memberDepth, 0);
                _interchangeAck = true;
            } else {
                const int level = _readerObject[1] == kNoObject ? 1 : 2;
                RequireDepth(memberDepth, level);
                _groupsOpen = true;
                StartLevel(level);
                _readerObject[level] = kNoObject;
            }
            break;
        default:
            break;
    }
}

void BaseWriter::RefuseDepth(int level) const {
    if (_tagRole != EnvelopeRole::Ack)
        RefuseSegment(std::string("a reader puts it only in ") + (level == 0 ? "an " : "a ") + kLevelNames[level] +
                      " object");
    RefuseSegment(level == 0 ? "a reader puts it in its interchange object, after the ISA"
                  : level == 1 ? "a reader puts it in an object of its own among the groups"
                               : "a reader puts it in an object of its own among the transaction sets");
}

void BaseWriter::RefuseLevel(int level, bool start) const {
    if (start) RefuseSegment(std::string("a reader starts another ") + kLevelNames[level] + " object at it");
    RefuseSegment(std::string("a reader puts it in the same ") + kLevelNames[level] +
                  " object as the segments before it");
}

void BaseWriter::EnterLevel(int level) {
    if (_readerObject[level] != kNoObject) {
        ContinueLevel(level);
        return;
    }
    StartLevel(level);
    if (level == 0) {
        _groupsOpen = false;
        _interchangeAck = false;
    }
}

void BaseWriter::EnterGroup() {
    if (_readerObject[1] != kNoObject) {
        ContinueLevel(1);
        return;
    }
    EnterLevel(0);
    _groupsOpen = true;
    StartLevel(1);
}

// The envelope segment just ended: what a reader keeps of it, the version
// an ST takes, the delimiters an ISA declares.
void BaseWriter::EndEnvelopeSegment(const ByteBuffer& out) {
    _inEnvelope = false;
    const int32_t last = _positions[_segmentDepth + 1];
    if (const int32_t kept = ElementsKept(_tagRole); last > kept)
        RefuseSegment("it has an element at position " + std::to_string(last) + ", and a reader keeps " +
                      std::to_string(kept));
    if (_tagRole == EnvelopeRole::Interchange) {
        EndInterchangeHeader(out);
        return;
    }
    if (_tagRole != EnvelopeRole::Group && _tagRole != EnvelopeRole::Set) return;
    // The version, cut from the text as written just as the reader cuts it:
    // element 8 of a GS, element 3 of an ST.
    const std::string_view text =
        out.View().substr(_envelopeStart, out.Size() - _envelopeStart - _terminator.Size);
    if (_tagRole == EnvelopeRole::Group) {
        const auto version = SegmentHelper::GroupVersion(text, _separators);
        _groupVersionKnown = version.has_value();
        _groupVersion.assign(version.value_or(std::string_view()));
        return;
    }
    // The reader's own test of an ST: element 1 and 2 present (1 not
    // empty), and a version: element 3 when it has one, empty or not, else
    // element 8 of the last GS.
    const int fault = SegmentHelper::IdentityFault(
        text, _groupVersionKnown ? std::optional<std::string_view>(_groupVersion) : std::nullopt, _separators);
    if (fault == 0) [[likely]]
        return;
    if (fault != kNoVersion)
        RefuseSegment("it lacks its element 1 (the transaction set identifier) or element 2 (the control number), "
                      "which a reader refuses");
    if (SegmentHelper::ElementOf(text, _separators, 3))
        RefuseSegment("its element 3, the version, is empty, which a reader refuses");
    RefuseSegment("it has no version, in its element 3 or in element 8 of the GS before it, which a reader refuses");
}

void BaseWriter::RefuseSegment(const std::string& cause) const {
    throw Failure("Invalid segment " + std::string(_envelopeName) + ": " + cause);
}

void BaseWriter::RefuseBodySegment() const {
    const std::string name(Name());
    if (_readerObject[2] == kNoObject)
        throw Failure("Invalid segment " + name +
                      ": it stands outside any transaction set (no ST before it)");
    throw Failure("Invalid segment " + name +
                  ": a reader puts it in the same transaction object as the segments before it");
}

void BaseWriter::OpenLevelObject(int depth, int level) {
    _openObject[level] = ++_objectsOpened;
    if (depth > 0 && !ArrayAt(depth - 1)) _levelNames[level].assign(Name());
}

void BaseWriter::CloseLevelObject(int depth, int level) {
    // No reader makes a container without a segment in it.
    if (_claimedObject[level] != _openObject[level]) RefuseEmptyContainer(depth, level);
    _openObject[level] = 0;
}

void BaseWriter::RefuseEmptyContainer(int depth, int level) const {
    const std::string what = ": an object holding no segment, which a reader never makes";
    if (depth == 0) throw Failure("Invalid JSON" + what);
    if (!ArrayAt(depth - 1)) throw Failure("Invalid value of " + _levelNames[level] + what);
    throw Failure("Invalid item of " + std::string(ArrayName(depth)) + what);
}

const Utf8Char* BaseWriter::FindDelimiter(std::string_view text, const Delimiters& set) const noexcept {
    const char* p = text.data();
    std::size_t n = text.size();
    if (set.wordCheck) {
        // Eight bytes a step; the last step is padded with NULs, which no
        // delimiter then is. A value read in place usually has eight bytes
        // of the document after its start, so the load has a fixed size.
        const char* const inputEnd = _input.data() + _input.size();
        const bool inInput = p >= _input.data() && p <= inputEnd;
        for (;;) {
            uint64_t v;
            if (inInput && inputEnd - p >= 8) {
                v = Words::Load64(p);
                if (n < 8) v &= (uint64_t{1} << (8 * n)) - 1;
            } else {
                v = Words::LoadPrefix64(p, n < 8 ? n : 8);
            }
            const uint64_t hits = ZeroBytes(v ^ set.words[0]) | ZeroBytes(v ^ set.words[1]) |
                                  ZeroBytes(v ^ set.words[2]) | ZeroBytes(v ^ set.words[3]);
            if (hits != 0) break;
            if (n <= 8) return nullptr;
            p += 8;
            n -= 8;
        }
    }
    for (const char c : text)
        if (set.start[static_cast<unsigned char>(c)]) [[unlikely]] {
            // Named by the first one the text holds.
            std::size_t first = std::string_view::npos;
            const Utf8Char* found = nullptr;
            for (int i = 0; i < set.count; ++i) {
                const std::size_t at = set.members[i]->FindIn(text);
                if (at < first) {
                    first = at;
                    found = set.members[i];
                }
            }
            return found;
        }
    return nullptr;
}

std::string BaseWriter::NameOf(const Utf8Char& delimiter) const {
    std::string text = &delimiter == &_terminator     ? "the segment terminator"
                       : &delimiter == &_element      ? "the data element separator"
                       : &delimiter == &_component    ? "the component separator"
                                                      : "the repetition separator";
    char32_t c = 0;
    Unicode::DecodeUtf8(delimiter.Bytes, delimiter.Bytes + delimiter.Size, c);
    return text += Shown(c);
}

void BaseWriter::AppendValue(std::string_view value, const Delimiters& set, ByteBuffer& out) {
#if defined(__SSE2__)
    // A short value read in place is checked and copied as one 16-byte block.
    const char* const inputEnd = _input.data() + _input.size();
    if (set.wordCheck && value.size() <= 16 && value.data() >= _input.data() && inputEnd - value.data() >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data()));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(set.words[0]))),
                         _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(set.words[1])))),
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(set.words[2]))),
                         _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(set.words[3])))));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) & ((1u << value.size()) - 1);
        if (mask == 0) [[likely]] {
            char* to = out.Reserve(16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
            out.CommitTo(to + value.size());
            return;
        }
    }
#endif
    if (const Utf8Char* found = FindDelimiter(value, set)) [[unlikely]]
        throw Failure("Invalid value of " + std::string(Name()) + ": it holds " + NameOf(*found));
    out.Append(value);
}

}  // namespace Rov::Uridodu
