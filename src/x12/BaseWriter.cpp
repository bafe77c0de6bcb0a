#include "x12/BaseWriter.h"

#include <cstring>
#include <stdexcept>

#include "formats/Failures.h"
#include "text/Unicode.h"
#include "x12/WriterHelpers.h"

namespace Rov::Uridodu {

namespace {

// Member names whose string values may stand outside a segment.
constexpr std::string_view kSegmentDelimiter = "SegmentDelimiter";
constexpr std::string_view kDataElementDelimiter = "DataElementDelimiter";
constexpr std::string_view kModel = "Model";

// ISA12 versions above this one may declare a repetition separator in ISA11.
constexpr int32_t kLastVersionWithoutRepetition = 401;

std::string_view WithoutByteOrderMark(std::string_view json) noexcept {
    if (json.size() >= 3 && json.compare(0, 3, "\xEF\xBB\xBF") == 0) json.remove_prefix(3);
    return json;
}

inline void Put(std::string& out, const Utf8Char& c) {
    if (c.Size == 1)
        out.push_back(c.Bytes[0]);
    else
        out.append(c.Bytes, c.Size);
}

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
    _delimiterStart.fill(false);
    for (const Utf8Char* c : {&_terminator, &_element, &_component, &_repetition})
        if (c->Size > 0) _delimiterStart[static_cast<unsigned char>(c->Bytes[0])] = true;
}

std::optional<char32_t> BaseWriter::SingleCharacter(std::string_view text) noexcept {
    const auto unit = JsonReader::SingleUtf16Unit(text);
    if (!unit) return std::nullopt;
    return static_cast<char32_t>(*unit);
}

Rov::Uridodu::Separators BaseWriter::MakeSeparators(char32_t segment, char32_t dataElement,
                                                    std::optional<std::string_view> isa11,
                                                    std::optional<std::string_view> isa12,
                                                    std::optional<std::string_view> isa16) {
    Rov::Uridodu::Separators separators;
    separators.Segment = segment;
    separators.DataElement = dataElement;
    // A delimiter given wrongly is named before one that is missing.
    const auto repetition = isa11 ? SingleCharacter(*isa11) : std::nullopt;
    if (isa11 && !repetition) throw std::runtime_error("Invalid repetition separator");
    const auto component = isa16 ? SingleCharacter(*isa16) : std::nullopt;
    if (isa16 && !component) throw std::runtime_error("Invalid component separator");
    if (dataElement == U'\0') throw std::runtime_error("Invalid element separator");
    if (!component) throw std::runtime_error("Invalid component separator");
    if (!repetition) throw std::runtime_error("Invalid repetition separator");
    separators.ComponentDataElement = *component;
    // The same rule as the X12 reader's: a repetition separator only from
    // version 00402 on, and never a letter or digit (ISA11 of older versions
    // holds a code such as "U").
    const auto version = isa12 ? WriterHelpers::ParseInt32(*isa12) : std::nullopt;
    if (version && *version > kLastVersionWithoutRepetition && !Unicode::IsLetterOrDigit(*repetition))
        separators.RepetitionDataElement = *repetition;
    return separators;
}

// ---- writing ---------------------------------------------------------------

[[noreturn]] void BaseWriter::Remember() {
    try {
        throw;
    } catch (const std::exception& e) {
        _failure = e.what();
    } catch (...) {
        _failure = "An unknown failure was raised.";
    }
    throw;
}

bool BaseWriter::Write() {
    if (_failure) throw std::runtime_error(*_failure);
    _segment.clear();
    try {
        return WriteSegment(_segment);
    } catch (...) {
        _segment.clear();
        Remember();
    }
}

std::string BaseWriter::WriteToEnd(std::string_view postfix) {
    std::string out;
    WriteToEnd(postfix, out);
    return out;
}

void BaseWriter::WriteToEnd(std::string_view postfix, std::string& out) {
    if (_failure) throw std::runtime_error(*_failure);
    // The X12 text is several times smaller than its JSON.
    out.reserve(out.size() + _input.size() / 4);
    try {
        if (postfix.empty()) {
            while (WriteSegment(out)) {
            }
        } else {
            while (WriteSegment(out)) out.append(postfix);
        }
    } catch (...) {
        Remember();
    }
}

bool BaseWriter::WriteSegment(std::string& out) {
    if (!_separators.Segment) throw ArgumentNullError("Separators.Segment");
    const std::size_t start = out.size();
    while (_reader.Read()) {
        const int depth = _reader.Depth();
        switch (_reader.TokenType()) {
            case JsonTokenType::PropertyName:
                OnName(depth, out);
                break;
            case JsonTokenType::String:
                OnString(depth, out);
                break;
            case JsonTokenType::StartObject:
                if (depth == 0) _headDepth = 1;
                OnStartObject(depth, out);
                break;
            case JsonTokenType::EndObject:
                if (OnEndObject(depth, out)) {
                    const auto first = static_cast<unsigned char>(out[start]);
                    if (first >= 0x80 || first == ' ' || (first >= '\t' && first <= '\r')) [[unlikely]] {
                        const std::string_view segment = std::string_view(out).substr(start);
                        out.erase(start, segment.size() - Unicode::TrimStartWhiteSpace(segment).size());
                    }
                    _wroteSegment = true;
                    return true;
                }
                break;
            case JsonTokenType::StartArray:
                if (depth == 0) _headDepth = 2;
                break;
            default:
                // Closing brackets of arrays, numbers, true, false and null
                // write nothing: a member whose value is no string leaves
                // its position empty.
                break;
        }
    }
    out.resize(start);
    return false;
}

void BaseWriter::OnName(int depth, std::string& out) {
    _nameCopied = _reader.HasEscapes();
    if (_nameCopied)
        _nameCopy.assign(_reader.GetString());
    else
        _name = _reader.GetString();
    const std::string_view name = Name();

    if (_segmentDepth == 0 || _segmentDepth >= depth) {
        // Outside a segment: the name may start one.
        _hasTag = WriterHelpers::IsSegment(name);
        if (_hasTag) {
            const std::string_view tag = WriterHelpers::GetSegmentTag(name);
            _tagSize = static_cast<uint8_t>(tag.size());
            std::memcpy(_tag, tag.data(), tag.size());
        }
        _segmentDepth = 0;
        _compositeDepth = 0;
        return;
    }
    // An element of the open segment, or a component of its composite.
    if (depth == _segmentDepth + 1) {
        Put(out, _element);
        _separatorWritten = true;
    }
    if (_compositeDepth >= depth) _compositeDepth = 0;
    const int32_t position = WriterHelpers::GetElementPosition(name);
    if (position > MaxPosition) throw std::runtime_error("Invalid element " + std::string(name));
    if (depth > _positionsTop) _positionsTop = depth;
    const int32_t gap = position - _positions[depth] - 1;
    _positions[depth] = position;
    if (depth == _segmentDepth + 1) _elementPosition = position;
    if (gap > 0) {
        const Utf8Char& separator = _compositeDepth > 0 ? _component : _element;
        for (int32_t i = 0; i < gap; ++i) Put(out, separator);
    }
}

void BaseWriter::OnStartObject(int depth, std::string& out) {
    // A member named by the empty name opens no segment.
    if (!_hasTag || _tagSize == 0) return;
    if (_segmentDepth == 0 || _segmentDepth == depth) {
        _segmentDepth = depth;
        const std::string_view tag(_tag, _tagSize);
        if (HoldsDelimiter(tag))
            throw std::runtime_error("Invalid segment " + std::string(tag) + ": its tag holds a delimiter");
        out.append(tag);
        if (depth == _headDepth && tag == "ISA") {
            // The ISA declares the component and repetition separators of its
            // interchange (its elements 11 and 16 hold them), so inside it
            // only the terminator and the element separator are delimiters.
            _inHeader = true;
            _isa11.reset();
            _isa12.reset();
            _isa16.reset();
            Rov::Uridodu::Separators separators = _separators;
            separators.ComponentDataElement.reset();
            separators.RepetitionDataElement.reset();
            SetSeparators(separators);
        }
        return;
    }
    if (_segmentDepth < depth) {
        // A composite; a further one at the same depth is a repetition.
        if (_compositeDepth == depth) {
            if (!_hasRepetition) throw std::runtime_error("Invalid repetition separator");
            Put(out, _repetition);
            _separatorWritten = true;
        }
        _compositeDepth = depth;
    }
}

bool BaseWriter::OnEndObject(int depth, std::string& out) {
    if (_segmentDepth == 0) return false;
    if (_segmentDepth == depth) {
        Put(out, _terminator);
        for (int d = _segmentDepth + 1; d <= _positionsTop; ++d) _positions[d] = 0;
        _positionsTop = 0;
        if (_inHeader) EndInterchangeHeader();
        return true;
    }
    // The components of the next composite start again from position 1.
    if (_compositeDepth == depth) _positions[depth + 1] = 0;
    return false;
}

void BaseWriter::OnString(int depth, std::string& out) {
    if (_segmentDepth > 0 && depth > _segmentDepth) {
        if (!_separatorWritten) {
            if (_compositeDepth > 0) {
                Put(out, _component);
            } else {
                if (!_hasRepetition) throw std::runtime_error("Invalid repetition separator");
                Put(out, _repetition);
            }
        }
        _separatorWritten = false;
        const std::string_view value = _reader.GetString();
        AppendValue(value, out);
        if (_inHeader && depth == _segmentDepth + 1) {
            if (_elementPosition == 11) _isa11.emplace(value);
            else if (_elementPosition == 12) _isa12.emplace(value);
            else if (_elementPosition == 16) _isa16.emplace(value);
        }
        return;
    }
    const std::string_view name = Name();
    if (!name.empty() && name != kModel && name != kSegmentDelimiter && name != kDataElementDelimiter)
        throw std::runtime_error("Invalid JSON - property name " + std::string(name) + " was not expected");
    if (depth == _headDepth) OnHeadValue(depth);
}

// The delimiter members of an interchange object set the delimiters of the
// segments that follow, its ISA first.
void BaseWriter::OnHeadValue(int depth) {
    const std::string_view name = Name();
    const bool terminator = name == kSegmentDelimiter;
    if (!terminator && name != kDataElementDelimiter) return;
    const auto c = SingleCharacter(_reader.GetString());
    if (!c) throw std::runtime_error(terminator ? "Invalid SegmentDelimiter" : "Invalid DataElementDelimiter");
    Rov::Uridodu::Separators separators = _separators;
    if (terminator)
        separators.Segment = *c;
    else
        separators.DataElement = *c;
    SetSeparators(separators);
}

// The ISA of an interchange has been written: its elements 11, 12 and 16
// give the repetition and component separators of the interchange.
void BaseWriter::EndInterchangeHeader() {
    _inHeader = false;
    SetSeparators(MakeSeparators(*_separators.Segment, _separators.DataElement, _isa11, _isa12, _isa16));
}

bool BaseWriter::HoldsDelimiter(std::string_view text) const noexcept {
    for (const char c : text)
        if (_delimiterStart[static_cast<unsigned char>(c)]) [[unlikely]] {
            for (const Utf8Char* d : {&_terminator, &_element, &_component, &_repetition})
                if (d->Size > 0 && d->FindIn(text) != std::string_view::npos) return true;
            return false;
        }
    return false;
}

void BaseWriter::AppendValue(std::string_view value, std::string& out) {
    if (HoldsDelimiter(value)) [[unlikely]]
        throw std::runtime_error("Invalid value of " + std::string(Name()) + ": it holds a delimiter of the interchange");
    out.append(value);
}

}  // namespace Rov::Uridodu
