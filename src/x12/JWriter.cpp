#include "x12/JWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "formats/FSet.h"
#include "formats/Failures.h"
#include "formats/SegmentHelper.h"
#include "text/Unicode.h"

namespace Rov::Uridodu {

struct JWriter::TermInfo {
    int32_t ordinal = 0;
    int32_t level = 0;
    int32_t kind = 0;
    int32_t id = 0;
    int32_t parentOrdinal = 0;
    bool repeatable = false;
    bool named = false;      // an element, composite or component without a name cannot be written
    std::string name;        // "\"name\":", escaped once
    // A segment, loop or group: its name's record in the object that
    // usually holds it (the one open a level up).
    NameSlot* nameSlot = nullptr;
    // name + "{" (a segment, loop or group opened) and name + "[{" (the
    // same, first of a repeatable run), padded for one fixed-size copy.
    JsonOutput::Padded openObject;
    JsonOutput::Padded openArray;
    // A simple element written as a plain member (named, not repeatable):
    // its member start ",\"name\":\"", padded the same way.
    bool plainMember = false;
    JsonOutput::Padded member;
    // Filled when the term is placed as a segment, or looked up as a composite.
    bool segmentReady = false;
    bool compositeReady = false;
    bool trigger = false;
    Envelope envelope = Envelope::None;
    std::string tag;
    OrdinalList children;    // element terms of a segment, component terms of a composite
    mutable std::vector<const TermInfo*> childInfos;  // their descriptions, filled as they are first needed
    // For a segment: the bytes the member starts of its plain children
    // described so far take, with a closing quote each.
    mutable std::size_t membersRoom = 0;
    const TermInfo* parent = nullptr;
    const TermInfo* grand = nullptr;
    // Children described under another name, so that none repeats a
    // sibling's (see NameChildrenApart).
    std::vector<std::shared_ptr<const TermInfo>> renamedChildren;
};

namespace {

constexpr std::string_view kModelName = "\"Model\":";
constexpr std::string_view kGroupsName = "\"Groups\":";
constexpr std::string_view kTransactionsName = "\"Transactions\":";
constexpr std::string_view kSegmentDelimiterName = "\"SegmentDelimiter\":";
constexpr std::string_view kDataElementDelimiterName = "\"DataElementDelimiter\":";
constexpr std::string_view kTA1Name = "\"TA1\":";

// Deeper levels than this come only from a broken template; refusing them
// keeps the level records small.
constexpr int32_t kMaxLevel = 4096;
// Ordinals are dense from 1 up to the set's extent; a stray large one is
// kept out of the by-ordinal vector.
constexpr int32_t kMaxDenseOrdinal = 1 << 20;

}  // namespace

std::size_t JWriter::Cutter::Find(std::string_view text, std::size_t from) const noexcept {
    if (from >= text.size()) return std::string_view::npos;
    if (bytes.size() == 1) {
        // Fields are a few bytes long: a plain loop beats a memchr call.
        const char c = bytes[0];
        for (std::size_t i = from; i < text.size(); ++i)
            if (text[i] == c) return i;
        return std::string_view::npos;
    }
    return text.find(bytes, from);
}

JWriter::JWriter(std::optional<Separators> separators, std::optional<Splitter> splitter)
    : _separators(separators), _splitter(std::move(splitter)) {
    _splitAtST = _splitter && _splitter->SegmentId == "ST";
    if (_separators) SetSeparators(*_separators);
    _writer.SetTarget(&_mainBuffer);
    _modelSlot = &NameSlotFor(kModelName, -1);
}

void JWriter::SetSeparators(const Separators& separators) {
    _separators = separators;
    _elementCutter.bytes = Unicode::ToUtf8(separators.DataElement);
    _hasComponent = separators.ComponentDataElement.has_value();
    _componentCutter.bytes = _hasComponent ? Unicode::ToUtf8(*separators.ComponentDataElement) : std::string();
    _hasRepetition = separators.RepetitionDataElement.has_value();
    _repetitionCutter.bytes = _hasRepetition ? Unicode::ToUtf8(*separators.RepetitionDataElement) : std::string();
    _segmentDelimiter = separators.Segment ? Unicode::ToUtf8(*separators.Segment) : std::string();
    _dataElementDelimiter = Unicode::ToUtf8(separators.DataElement);
}

void JWriter::KeepElements() noexcept { _keepElements = true; }

JWriter::~JWriter() = default;

void JWriter::Begin() { _writer.StartArray(); }

// ---------------------------------------------------------------------------
// Term descriptions

// Described terms are a vector probe; the first sight of an ordinal takes
// the slow road.
[[gnu::always_inline]] inline const JWriter::TermInfo& JWriter::Info(int32_t ordinal) {
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(ordinal));
    if (index < _terms.size() && _terms[index]) [[likely]]
        return *_terms[index];
    return InfoSlow(ordinal);
}

[[gnu::always_inline]] inline JWriter::Level& JWriter::At(int32_t level) {
    const auto index = static_cast<std::size_t>(level);
    if (index >= _levels.size()) [[unlikely]]
        _levels.resize(index + 1);
    return _levels[index];
}

[[gnu::noinline]] const JWriter::TermInfo& JWriter::InfoSlow(int32_t ordinal) {
    if (ordinal >= 0 && ordinal < kMaxDenseOrdinal) {
        auto index = static_cast<std::size_t>(ordinal);
        if (index < _terms.size() && _terms[index]) return *_terms[index];
        auto info = Describe(ordinal);
        if (index >= _terms.size()) _terms.resize(index + 1);
        _terms[index] = std::move(info);
        return *_terms[index];
    }
    auto found = _sparseTerms.find(ordinal);
    if (found != _sparseTerms.end()) return *found->second;
    return *_sparseTerms.emplace(ordinal, Describe(ordinal)).first->second;
}

std::unique_ptr<JWriter::TermInfo> JWriter::Describe(int32_t ordinal) {
    const Term& term = _format->GetTerm(ordinal);
    auto info = std::make_unique<TermInfo>();
    info->ordinal = term.O;
    info->level = term.L;
    info->kind = term.T;
    info->id = term.Id;
    info->parentOrdinal = term.PId > 0 ? term.PId : 0;
    info->repeatable = SegmentHelper::IsRepeatable(term);
    if (term.T == KindElement || term.T == KindComposite) {
        info->named = term.D.has_value();
        if (info->named) info->name = JsonOutput::EncodeName(*term.D);
        if (info->named && term.T == KindElement && !info->repeatable) {
            info->plainMember = true;
            info->member = JsonOutput::Pad("," + info->name + "\"");
        }
    } else {
        // Segments, loops and groups without a name are written under the empty name.
        info->named = true;
        info->name = JsonOutput::EncodeName(term.D ? std::string_view(*term.D) : std::string_view());
        info->openObject = JsonOutput::Pad(info->name + "{");
        info->openArray = JsonOutput::Pad(info->name + "[{");
    }
    if (term.L < 0 || term.L > kMaxLevel)
        throw Failure("Invalid level " + std::to_string(term.L) + " for term id = " + std::to_string(ordinal));
    if (term.T != KindElement && term.T != KindComposite) info->nameSlot = &NameSlotFor(info->name, term.L - 1);
    return info;
}

// Two elements of one segment, or two components of one composite, under
// one name would repeat it in one object. Only a faulty template does that;
// the later one is written as the name's text before its first "_" with its
// own position (what the X12 writer reads back), or, when that is taken
// too, with the first free "_2", "_3" suffix. Done once per description.
void JWriter::NameChildrenApart(TermInfo& owner) {
    if (!owner.children || !_format->Terms) return;
    const std::vector<int32_t>& list = *owner.children;
    std::vector<std::string> names(list.size());
    std::vector<bool> named(list.size(), false);
    bool clash = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Term* term = _format->Terms->Find(list[i]);
        if (!term || !term->D) continue;
        names[i] = *term->D;
        named[i] = true;
        for (std::size_t j = 0; j < i && !clash; ++j) clash = named[j] && names[j] == names[i];
    }
    if (!clash) return;
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!named[i] || taken.insert(names[i]).second) continue;
        std::string name = names[i].substr(0, names[i].find('_')) + "_" + std::to_string(i + 1);
        for (int suffix = 2; !taken.insert(name).second; ++suffix) name = names[i] + "_" + std::to_string(suffix);
        auto renamed = std::make_unique<TermInfo>(Info(list[i]));
        renamed->name = JsonOutput::EncodeName(name);
        if (renamed->plainMember) {
            renamed->member = JsonOutput::Pad("," + renamed->name + "\"");
            owner.membersRoom += renamed->member.length + 1;  // as for a child described while writing
        }
        owner.childInfos[i] = renamed.get();
        owner.renamedChildren.push_back(std::move(renamed));
    }
}

// ---------------------------------------------------------------------------
// Segments

void JWriter::WriteX12(std::string_view segment, int32_t ordinal, const FSet* format,
                       const std::optional<std::string_view>& parentLoopId, const std::optional<std::string_view>& id) {
    _json = {};
    if (segment.empty()) return;
    const auto lineBreak = [](char c) { return c == '\r' || c == '\n'; };
    if (lineBreak(segment.front()) || lineBreak(segment.back())) [[unlikely]] {
        while (!segment.empty() && lineBreak(segment.front())) segment.remove_prefix(1);
        while (!segment.empty() && lineBreak(segment.back())) segment.remove_suffix(1);
        if (segment.empty()) return;
    }
    if (!format) throw ArgumentNullError("format");
    if (format != _format) {
        // Descriptions belong to one format set.
        _terms.clear();
        _sparseTerms.clear();
        _format = format;
    }

    const TermInfo& described = Info(ordinal);
    auto& term = const_cast<TermInfo&>(described);
    if (!term.segmentReady) [[unlikely]]
        DescribeSegment(term, ordinal);

    int step = 1;
    if (_splitter && _splitter->IsMatch(term.tag, term.level, parentLoopId.value_or(std::string_view()))) step = 2;

    if (term.envelope == Envelope::None) [[likely]] {
        // Most segments: a direct test rather than the switch's indirect jump.
        EnsureMessage();
        WriteSegment(term, segment, step);
        return;
    }
    switch (term.envelope) {
    case Envelope::ISA:
        ResetAll();
        _writer.StartObject();
        _writer.WriteEncodedMember(kSegmentDelimiterName, _segmentDelimiter);
        _writer.WriteEncodedMember(kDataElementDelimiterName, _dataElementDelimiter);
        WriteEnvelopeSegment("\"ISA\":", term, segment);
        _inInterchange = true;
        _groupsOpen = false;
        _interchangeTA1 = false;
        return;
    case Envelope::GS:
        ResetMessage();
        ResetGroup();
        EnsureInterchange();
        EnsureGroupsArray();
        _writer.StartObject();
        WriteEnvelopeSegment("\"GS\":", term, segment);
        _writer.WriteEncodedName(kTransactionsName);
        _writer.StartArray();
        _inGroup = true;
        return;
    case Envelope::GE:
        ResetMessage();
        EnsureGroup();
        _writer.EndArray();
        WriteEnvelopeSegment("\"GE\":", term, segment);
        _writer.EndObject();
        _inGroup = false;
        return;
    case Envelope::IEA:
        ResetMessage();
        ResetGroup();
        EnsureInterchange();
        EnsureGroupsArray();
        _writer.EndArray();
        _groupsOpen = false;
        WriteEnvelopeSegment("\"IEA\":", term, segment);
        _writer.EndObject();
        _inInterchange = false;
        return;
    case Envelope::TA1:
        // An interchange acknowledgment belongs to the interchange, not to a
        // transaction set. The first one right after its ISA is the
        // interchange's "TA1" member; any other is an object of its own in
        // the array open where it arrives ("Transactions" inside a group,
        // else "Groups"), so no group is split and no name repeats.
        ResetMessage();
        EnsureInterchange();
        if (!_groupsOpen && !_interchangeTA1) {
            _interchangeTA1 = true;
            WriteEnvelopeSegment(kTA1Name, term, segment);
            return;
        }
        if (!_inGroup) EnsureGroupsArray();
        _writer.StartObject();
        WriteEnvelopeSegment(kTA1Name, term, segment);
        _writer.EndObject();
        return;
    case Envelope::ST:
        // The previous transaction set is closed with its own model before
        // the new one's is taken.
        ResetMessage();
        if (id && (!_modelKnown || *id != _modelId)) {
            // Transaction sets mostly come in runs of one template: the
            // model member is made once per run.
            const std::optional<std::string>& model = _format->GetMessage(*id).Model;
            _modelId.assign(*id);
            _modelKnown = true;
            _modelMember.assign(kModelName);
            if (model) _modelMember.append("\"").append(JsonOutput::Escape(*model)).append("\"");
            else _modelMember.append("null");
        }
        EnsureGroup();
        OpenMessage();
        break;
    default:
        EnsureMessage();
        break;
    }
    WriteSegment(term, segment, step);
}

// What a term placed as a segment needs besides its description: its
// definition's tag and elements, parent and grandparent, trigger flag and
// envelope role. Once per ordinal, out of the per-segment road.
[[gnu::noinline]] void JWriter::DescribeSegment(TermInfo& term, int32_t ordinal) {
    const Segment& definition = _format->GetSegment(term.id);
    // The parser places segments only at segment terms; an ordinal of
    // another kind has no member name record to write the segment under.
    if (term.kind != KindSegment) [[unlikely]]
        throw Failure("Unexpected term type " + std::to_string(term.kind) + " for segment " +
                      definition.Tag.value_or(std::string()));
    term.tag = definition.Tag.value_or(std::string());
    term.children = definition.S;
    if (term.children) term.childInfos.assign(term.children->size(), nullptr);
    NameChildrenApart(term);
    const Term& raw = _format->GetTerm(ordinal);
    term.parent = raw.PId > 0 ? &Info(raw.PId) : nullptr;
    term.grand = term.parent && term.parent->parentOrdinal > 0 ? &Info(term.parent->parentOrdinal) : nullptr;
    term.trigger = _format->IsTrigger(raw);
    // The records of every level this segment's road touches exist from here
    // on (its own, its loop's and its group's, and the one above each, where
    // a member's name is claimed), whatever levels a template gives them, so
    // the per-segment steps index them unchecked.
    int32_t deepest = term.level;
    if (term.parent) deepest = std::max(deepest, term.parent->level);
    if (term.grand) deepest = std::max(deepest, term.grand->level);
    At(deepest);
    const std::string& tag = term.tag;
    if (tag == "ISA") term.envelope = Envelope::ISA;
    else if (tag == "GS") term.envelope = Envelope::GS;
    else if (tag == "GE") term.envelope = Envelope::GE;
    else if (tag == "IEA") term.envelope = Envelope::IEA;
    else if (tag == "ST") term.envelope = Envelope::ST;
    else if (tag == "SE") term.envelope = Envelope::SE;
    else if (tag == "TA1" && raw.PId < 1 && raw.L == 0) term.envelope = Envelope::TA1;
    term.segmentReady = true;
}

void JWriter::WriteSegment(const TermInfo& term, std::string_view text, int step) {
    // A grandparent comes only with a parent.
    const TermInfo* const parent = term.parent;
    const TermInfo* const grand = term.grand;

    if (grand && grand->ordinal > 0 && grand->kind == KindAllGroup) {
        if (term.trigger) AddAll(*grand, *parent);
    }

    if (parent && parent->ordinal > 0) {
        if (term.trigger) AddTerm(*parent, step);
        else if (parent->kind == KindAllGroup) AddAll(*parent, term);
    }

    if (step == 2) step = 1;
    AddTerm(term, step);
    WriteElements(term, text);

    // SE ends the transaction object: everything open closes, SE's own
    // array too when a template marks it repeatable.
    if (term.envelope == Envelope::SE) ResetMessage();
}

// Opens the term's object: a further occurrence in its open array, or a
// member of its own. A term that may occur once and arrives again gets a
// further member under a suffixed name ("BEG_2"), so nothing read is lost
// and the X12 writer reads the segments back in the same order.
void JWriter::AddTerm(const TermInfo& term, int step) {
    if (Close(term)) OpenNamed(term, step);
    else OpenAnonymous(term, step);
}

void JWriter::AddAll(const TermInfo& group, const TermInfo& member) {
    const auto lv = static_cast<std::size_t>(group.level);
    At(group.level);
    Level& level = _levels[lv];
    if (level.hasObject && level.object != group.ordinal) {
        level.hasMembers = false;
        level.members.clear();
    }
    bool known = false;
    for (int32_t m : level.members)
        if (m == member.ordinal) known = true;
    // A member that comes back after another one starts a new occurrence:
    // in the group's array, or, for a group that may occur once, as a
    // further member of its own under a suffixed name.
    if (!level.hasMembers || (known && member.ordinal != level.members.back())) {
        AddTerm(group, 1);
        level.hasMembers = true;
        level.members.clear();
        known = false;
    }
    if (!known) level.members.push_back(member.ordinal);
}

// Closes everything deeper than the term's level, then what is open at its
// level unless it is the term's own array. Answers whether the term takes a
// member of its own: true unless its array is open at its level, where the
// next occurrence goes.
bool JWriter::Close(const TermInfo& term) {
    const auto own = static_cast<std::size_t>(term.level);
    CloseDownTo(own + 1);
    bool fresh = true;
    if (own < _levels.size()) {
        Level& level = _levels[own];
        if (level.hasObject) {
            if (level.object == term.ordinal && term.repeatable) fresh = false;
            CloseObjectAt(own);
            // An any-order occurrence ends with its object: its member set
            // goes with it, so the group's next member opens a new one.
            if (fresh && level.hasMembers) {
                level.hasMembers = false;
                level.members.clear();
            }
        } else if (level.hasArray && level.array == term.ordinal) {
            fresh = false;
        }
        if (level.hasArray && level.array != term.ordinal) {
            _writer.EndArray();
            level.hasArray = false;
        }
    }
    return fresh;
}

// Closes everything open at the levels from the deepest open one down to
// `lowest`, each object before its array, and forgets the any-order members
// there.
[[gnu::always_inline]] inline void JWriter::CloseDownTo(std::size_t lowest) {
    for (std::size_t lv = _openLevels; lv-- > lowest;) {
        Level& level = _levels[lv];
        if (level.hasObject) CloseObjectAt(lv);
        if (level.hasArray) {
            _writer.EndArray();
            level.hasArray = false;
        }
        level.hasMembers = false;
        level.members.clear();
    }
    if (_openLevels > lowest) _openLevels = lowest;
}

[[gnu::always_inline]] inline void JWriter::CloseObjectAt(std::size_t level) {
    _writer.EndObject();
    _levels[level].hasObject = false;
    // A loop part is exactly one occurrence: it ends when that object closes,
    // whatever closes it.
    if (_partOpen && _partKind == PartKind::Loop && static_cast<int32_t>(level) == _partLevel) EndSplit();
}

// The object a member of the term's level goes into is the one open a level
// up (the transaction object above level 0). The term's name is free there
// unless its record says it was taken in that very object. False sends the
// member down the slow road (MemberName): a name taken, or no parent open.
[[gnu::always_inline]] inline bool JWriter::ClaimName(const TermInfo& term) {
    uint64_t holder;
    if (term.level == 0) {
        holder = _messageIdentity;
    } else {
        const Level& up = _levels[static_cast<std::size_t>(term.level) - 1];
        if (!up.hasObject) [[unlikely]]
            return false;
        holder = up.identity;
    }
    NameSlot& slot = *term.nameSlot;
    if (slot.taken == holder) [[unlikely]]
        return false;
    slot.taken = holder;
    return true;
}

// The name the term's member takes in the object it goes into: the deepest
// open object above its level, or the transaction object. A name already
// taken there (a term that comes back after another one, or two terms of one
// name) gets the first free "_2", "_3", ...: a reader keyed by name loses
// nothing, and the tag before the first "_" still names the segment.
std::string_view JWriter::MemberName(const TermInfo& term) {
    int32_t level = term.level - 1;
    while (level >= 0 && !_levels[static_cast<std::size_t>(level)].hasObject) --level;
    const uint64_t holder = level >= 0 ? _levels[static_cast<std::size_t>(level)].identity : _messageIdentity;
    NameSlot& own = level == term.level - 1 ? *term.nameSlot : NameSlotFor(term.name, level);
    if (own.taken != holder) {
        own.taken = holder;
        return term.name;
    }
    uint32_t suffix = own.renamedIn == holder ? own.nextSuffix : 2;
    const std::string_view stem(term.name.data(), term.name.size() - 2);  // without the closing quote and colon
    for (;; ++suffix) {
        _renamed.assign(stem).append("_").append(std::to_string(suffix)).append("\":");
        NameSlot& candidate = NameSlotFor(_renamed, level);
        if (candidate.taken != holder) {
            candidate.taken = holder;
            break;
        }
    }
    own.renamedIn = holder;
    own.nextSuffix = suffix + 1;
    return _renamed;
}

JWriter::NameSlot& JWriter::NameSlotFor(std::string_view encodedName, int32_t holderLevel) {
    std::string key(encodedName);
    key.append(1, '\0').append(std::to_string(holderLevel));
    return _nameSlots[std::move(key)];
}

void JWriter::OpenNamed(const TermInfo& term, int step) {
    if (!ClaimName(term)) [[unlikely]]
        return OpenAs(term, step, MemberName(term));
    if (term.repeatable && step == 2) [[unlikely]]
        return OpenAs(term, step, term.name);
    Level& level = At(term.level);
    Opened(term.level);
    if (term.repeatable) {
        level.array = term.ordinal;
        level.hasArray = true;
        _writer.WritePaddedName(term.openArray);
    } else {
        _writer.WritePaddedName(term.openObject);
    }
    level.object = term.ordinal;
    level.hasObject = true;
    ++level.identity;
}

// OpenNamed's general road: another name than the term's own, or a part
// beginning with the occurrence.
void JWriter::OpenAs(const TermInfo& term, int step, std::string_view name) {
    Level& level = At(term.level);
    Opened(term.level);
    _writer.WriteEncodedName(name);
    if (term.repeatable) {
        level.array = term.ordinal;
        level.hasArray = true;
        _writer.StartArray();
        // The part begins between the array's bracket and the object's.
        if (step == 2) StartSplit(PartKind::Loop, term.level);
    }
    _writer.StartObject();
    level.object = term.ordinal;
    level.hasObject = true;
    ++level.identity;
}

void JWriter::OpenAnonymous(const TermInfo& term, int step) {
    Level& level = At(term.level);
    Opened(term.level);
    if (step == 2) StartSplit(PartKind::Loop, term.level);
    _writer.StartObject();
    level.object = term.ordinal;
    level.hasObject = true;
    ++level.identity;
}

void JWriter::Opened(int32_t level) noexcept {
    const auto count = static_cast<std::size_t>(level) + 1;
    if (_openLevels < count) _openLevels = count;
}

// ---------------------------------------------------------------------------
// Elements

void JWriter::WriteElements(const TermInfo& segment, std::string_view text) {
    if (!_separators) throw ArgumentNullError("_separators");
    std::size_t cut = std::string_view::npos;
    if (_elementCutter.bytes.size() == 1) {
        // The tag is a few bytes long: a plain loop finds its end.
        const char separator = _elementCutter.bytes[0];
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == separator) {
                cut = i;
                break;
            }
    } else {
        cut = _elementCutter.Find(text, 0);
    }
    if (!segment.children) return;
    const std::size_t width = _elementCutter.bytes.size();
    if (width == 1 && cut != std::string_view::npos) {
        if (_keepElements) [[unlikely]]
            WriteFields<true>(segment, text, cut);
        else
            WriteFields<false>(segment, text, cut);
        return;
    }
    WriteFieldsApart(segment, text, cut);
}

// Each field of the segment by the general writers, cut with the element
// cutter from `cut` (the separator after the tag) on.
void JWriter::WriteFieldsApart(const TermInfo& segment, std::string_view text, std::size_t cut) {
    const std::vector<int32_t>& elements = *segment.children;
    const std::size_t width = _elementCutter.bytes.size();
    for (std::size_t index = 0; cut != std::string_view::npos && index < elements.size(); ++index) {
        const std::size_t start = cut + width;
        cut = _elementCutter.Find(text, start);
        std::string_view field = text.substr(start, (cut == std::string_view::npos ? text.size() : cut) - start);
        if (field.empty()) continue;
        const TermInfo*& known = segment.childInfos[index];
        if (!known) known = &Info(elements[index]);
        const TermInfo& element = *known;
        WriteField(segment, element, field);
    }
}

// The usual one-byte separator. Simple elements are the common case: their
// members are laid out here directly, the name copied whole and the value
// escaped in the pass that finds its end, with one reservation for the
// segment and a room check per member; composites and repetitions take the
// general writers. `cut` is the separator after the tag. Keep: the bound
// before every field passed is kept, empty ones too, and when they reach
// the segment's end they are published for TakeElements.
template <bool Keep>
[[gnu::noinline]] void JWriter::WriteFields(const TermInfo& segment, std::string_view text, std::size_t cut) {
    // The room reserved below is the worst case of the whole segment, six
    // bytes for each of its own: a long segment takes the general writers,
    // which escape a long value a piece at a time (and keep no elements).
    if (text.size() > JsonOutput::kLongText) [[unlikely]]
        return WriteFieldsApart(segment, text, cut);
    const std::vector<int32_t>& elements = *segment.children;
    const char** bound = nullptr;
    if constexpr (Keep) {
        if (_keptRoom <= elements.size()) [[unlikely]] {
            _keptBounds.resize(elements.size() + 1);
            _keptRoom = _keptBounds.size();
        }
        bound = _keptBounds.data();
    }
    const char separator = _elementCutter.bytes[0];
    const auto stop = static_cast<unsigned char>(separator);
    const unsigned char* plain = _writer.PlainFor(stop);
    const char* const end = text.data() + text.size();
    const char* at = text.data() + cut;  // the separator before the next field

    // Room for every plain member at once: the member starts of the fields
    // described so far, each with its closing quote, and the values at
    // their largest escaped size (together no more than the segment's),
    // plus what a padded copy stores past the end. A field described for
    // the first time adds its member start and takes fresh room.
    std::size_t room = JsonOutput::MaxEscaped(text.size()) + 2 * JsonOutput::kSlack + segment.membersRoom;
    char* p = _writer.ReserveRaw(room);
    bool comma = _writer.PendingComma();
    std::size_t index = 0;
    for (; at < end && index < elements.size(); ++index) {
        // The separator before the field: the one store a kept field costs,
        // of a pointer already at hand, so nothing else lives across the copy.
        if constexpr (Keep) bound[index] = at;
        const char* field = at + 1;
        if (field == end) {
            if constexpr (Keep) {
                ++index;  // an empty last field
                at = end;
            }
            break;
        }
        if (*field == separator) {
            at = field;
            continue;
        }
        const TermInfo*& known = segment.childInfos[index];
        if (!known) [[unlikely]] {
            known = &Info(elements[index]);
            if (known->plainMember) {
                segment.membersRoom += known->member.length + 1;
                room += known->member.length + 1;
                _writer.CommitRaw(p, comma);
                p = _writer.ReserveRaw(room);
            }
        }
        const TermInfo& element = *known;
        if (element.plainMember) [[likely]] {
            p = JsonOutput::CopyPadded(p, element.member, comma ? 0 : 1);
            at = field;
            p = JsonOutput::CopyValue(p, at, end, stop, plain);
            *p++ = '"';
            comma = true;
            continue;
        }
        _writer.CommitRaw(p, comma);
        at = field;
        while (at < end && *at != separator) ++at;
        WriteField(segment, element, std::string_view(field, static_cast<std::size_t>(at - field)));
        p = _writer.ReserveRaw(room);
        comma = _writer.PendingComma();
    }
    _writer.CommitRaw(p, comma);
    if constexpr (Keep) {
        // Fields left past the template's last element: the validator needs
        // them too, and cuts the segment itself.
        if (at < end) return;
        _kept.Text = text.data();
        _kept.Size = text.size();
        _kept.Separator = separator;
        bound[index] = end;
        _kept.Bounds = bound;
        _kept.Count = index;
    }
}

// One field of a segment by the general writers: an element or a composite.
[[gnu::always_inline]] inline void JWriter::WriteField(const TermInfo& segment, const TermInfo& element, std::string_view value) {
    if (element.kind == KindElement) {
        WriteElement(element, value);
    } else if (element.kind == KindComposite) {
        WriteComposite(element, value);
    } else {
        throw Failure("Unexpected term type " + std::to_string(element.kind) + " in segment " +
                      segment.tag);
    }
}

void JWriter::WriteElement(const TermInfo& element, std::string_view value) {
    if (!element.named) throw ArgumentNullError("propertyName");
    if (!element.repeatable) {
        _writer.WriteEncodedMember(element.name, value);
        return;
    }
    WriteRepetitions(element.name, value, [this](std::string_view piece) { _writer.WriteString(piece); });
}

template <class WriteItem>
void JWriter::WriteRepetitions(std::string_view name, std::string_view value, WriteItem&& writeItem) {
    _writer.WriteEncodedName(name);
    _writer.StartArray();
    if (!_hasRepetition) [[unlikely]] {
        // An interchange without a repetition separator (version 00401 and
        // older, or a letter or digit in ISA11) holds one repetition: the
        // whole value, still in the template's shape.
        writeItem(value);
        _writer.EndArray();
        return;
    }
    const std::size_t width = _repetitionCutter.bytes.size();
    std::size_t start = 0;
    while (true) {
        std::size_t cut = _repetitionCutter.Find(value, start);
        std::string_view piece = value.substr(start, (cut == std::string_view::npos ? value.size() : cut) - start);
        if (!piece.empty()) writeItem(piece);
        if (cut == std::string_view::npos) break;
        start = cut + width;
    }
    _writer.EndArray();
}

void JWriter::WriteComposite(const TermInfo& composite, std::string_view value) {
    if (!composite.compositeReady) {
        auto& info = const_cast<TermInfo&>(composite);
        const Composite& definition = _format->GetComposite(composite.id);
        info.tag = definition.Tag.value_or(std::string());
        info.children = definition.S;
        if (info.children) info.childInfos.assign(info.children->size(), nullptr);
        NameChildrenApart(info);
        info.compositeReady = true;
    }
    if (!composite.named) throw ArgumentNullError("propertyName");
    if (!composite.repeatable) {
        _writer.WriteEncodedName(composite.name);
        WriteComponents(composite, value);
        return;
    }
    WriteRepetitions(composite.name, value,
                     [this, &composite](std::string_view piece) { WriteComponents(composite, piece); });
}

void JWriter::WriteComponents(const TermInfo& composite, std::string_view value) {
    if (!_separators) throw ArgumentNullError("_separators");
    if (!_hasComponent) throw ArgumentNullError("ComponentDataElement");
    _writer.StartObject();
    if (composite.children) {
        const std::vector<int32_t>& components = *composite.children;
        const std::size_t width = _componentCutter.bytes.size();
        std::size_t start = 0;
        for (std::size_t index = 0; index < components.size(); ++index) {
            std::size_t cut = _componentCutter.Find(value, start);
            std::string_view piece =
                value.substr(start, (cut == std::string_view::npos ? value.size() : cut) - start);
            if (!piece.empty()) {
                const TermInfo*& known = composite.childInfos[index];
                if (!known) known = &Info(components[index]);
                const TermInfo& component = *known;
                if (component.kind != KindElement)
                    throw Failure("Unexpected term type " + std::to_string(component.kind) +
                                  " in composite " + composite.tag);
                WriteElement(component, piece);
            }
            if (cut == std::string_view::npos) break;
            start = cut + width;
        }
    }
    _writer.EndObject();
}

void JWriter::WriteEnvelopeSegment(std::string_view name, const TermInfo& term, std::string_view text) {
    _writer.WriteEncodedName(name);
    _writer.StartObject();
    WriteElements(term, text);
    _writer.EndObject();
}

// ---------------------------------------------------------------------------
// Envelope

// Envelope segments out of order still give a well-formed document: a
// missing header is stood in for by its container without the header member.
void JWriter::EnsureInterchange() {
    if (_inInterchange) return;
    _writer.StartObject();
    _writer.WriteEncodedMember(kSegmentDelimiterName, _segmentDelimiter);
    _writer.WriteEncodedMember(kDataElementDelimiterName, _dataElementDelimiter);
    _inInterchange = true;
    _groupsOpen = false;
    _interchangeTA1 = false;
}

void JWriter::EnsureGroupsArray() {
    if (_groupsOpen) return;
    _writer.WriteEncodedName(kGroupsName);
    _writer.StartArray();
    _groupsOpen = true;
}

void JWriter::EnsureGroup() {
    if (_inGroup) return;
    EnsureInterchange();
    EnsureGroupsArray();
    _writer.StartObject();
    _writer.WriteEncodedName(kTransactionsName);
    _writer.StartArray();
    _inGroup = true;
}

void JWriter::EnsureMessage() {
    if (_inMessage) return;
    EnsureGroup();
    OpenMessage();
}

void JWriter::OpenMessage() {
    if (_splitAtST) StartSplit(PartKind::Message, 0);
    _writer.StartObject();
    _inMessage = true;
    ++_messageIdentity;
    // The object ends with "Model": a term of that name takes another.
    _modelSlot->taken = _messageIdentity;
}

void JWriter::ResetMessage() {
    if (!_inMessage) return;
    CloseDownTo(0);
    _writer.WriteEncodedValue(_modelMember);
    _writer.EndObject();
    _inMessage = false;
    if (_splitAtST) EndSplit();
}

void JWriter::ResetGroup() {
    if (!_inGroup) return;
    _writer.EndArray();
    _writer.EndObject();
    _inGroup = false;
}

void JWriter::ResetEnvelope() {
    if (!_inInterchange) return;
    EnsureGroupsArray();
    _writer.EndArray();
    _groupsOpen = false;
    _writer.EndObject();
    _inInterchange = false;
}

void JWriter::ResetAll() {
    ResetMessage();
    ResetGroup();
    ResetEnvelope();
}

void JWriter::End() {
    if (_ended) return;
    _ended = true;
    _json = {};
    FoldPart();
    ResetAll();
    _writer.EndArray();
    _json = _mainBuffer.View();
}

// ---------------------------------------------------------------------------
// Parts

void JWriter::StartSplit(PartKind kind, int32_t level) {
    if (_partOpen) Publish();
    else _mainComma = _writer.PendingComma();
    _partBuffer.Clear();
    _writer.SetTarget(&_partBuffer);
    _partOpen = true;
    _partKind = kind;
    _partLevel = level;
}

void JWriter::EndSplit() {
    if (!_partOpen) return;
    Publish();
    _partOpen = false;
    _partKind = PartKind::None;
    _writer.SetTarget(&_mainBuffer, _mainComma);
}

// The part's buffer becomes the published one; the old published buffer is
// reused for the next part, so handing out parts allocates nothing new.
void JWriter::Publish() {
    swap(_published, _partBuffer);
    _partBuffer.Clear();
    _json = _published.View();
}

// A part still open at the end of input stays in its place in the document.
void JWriter::FoldPart() {
    if (!_partOpen) return;
    bool comma = _writer.PendingComma();
    if (_mainComma) _mainBuffer.Push(',');
    _mainBuffer.Append(_partBuffer.View());
    _partBuffer.Clear();
    _partOpen = false;
    _partKind = PartKind::None;
    _writer.SetTarget(&_mainBuffer, comma);
}

void JWriter::Dispose() noexcept {
    _json = {};
    _mainBuffer.Release();
    _partBuffer.Release();
    _published.Release();
    _terms.clear();
    _sparseTerms.clear();
    _levels.clear();
}

}  // namespace Rov::Uridodu
