#include "x12/ParseSet.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "formats/AsyncHelper.h"
#include "formats/FSetContext.h"
#include "formats/Failures.h"
#include "formats/SegmentHelper.h"
#include "formats/SyntaxRules.h"
#include "x12/MessageContext.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t SegmentNotExpected = 102;
constexpr int32_t TrailerMissing = 202;

// Ordinals are shifted with 32-bit wrap-around: a document with absurd
// numbers must not make the arithmetic undefined.
int32_t Shift(int32_t value, int32_t offset) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(offset));
}

// A copy of the array with the offset added; records share their arrays, so
// they are never changed in place.
OrdinalList Shifted(const OrdinalList& list, int32_t offset) {
    if (!list) return list;
    std::vector<int32_t> values(*list);
    ParseSet::OffsetSeq(values, offset);
    return MakeOrdinalList(std::move(values));
}

std::string NotFoundMessage(const MessageContext& context) {
    if (!context.Model || context.Model->empty())
        return "Format not found in Pellavine for format=" + context.Format + " agency=" + context.Agency +
               " version=" + context.Version + " message=" + context.Name + ".";
    return "Format not found in Pellavine for model=" + *context.Model + " message=" + context.Name + ".";
}

// Takes the incoming table whole when the reader's set has none; otherwise
// adds each incoming entry whose key is new, shifted first.
template <class V, class ShiftRecord>
void MergeTable(std::optional<FSet::IdTable<V>>& mine, std::optional<FSet::IdTable<V>>& theirs,
                ShiftRecord shift) {
    if (!mine) {
        mine = std::move(theirs);
        return;
    }
    if (!theirs) return;
    for (auto& [key, value] : *theirs) {
        if (mine->Contains(key)) continue;
        shift(value);
        mine->TryAdd(key, std::move(value));
    }
}

}  // namespace

ParseSet::ParseSet() = default;
ParseSet::~ParseSet() = default;

void ParseSet::SetFormat(std::unique_ptr<FSet> format) {
    _format = std::move(format);
    ResetMatcher();
}

// --- errors -----------------------------------------------------------------

void ParseSet::Append(ErrorSet error) {
    if (!_errors) _errors.emplace();
    if (_errors->size() <= static_cast<std::size_t>(MaxErrors)) _errors->push_back(std::move(error));
}

void ParseSet::AddError(std::string_view tag, int32_t index, int32_t code) {
    if (_errors && _errors->size() > static_cast<std::size_t>(MaxErrors)) return;
    Append(ErrorSet(Shift(index, 1), std::string(tag), code, std::nullopt));
}

void ParseSet::AddError(int32_t index, int32_t code) {
    if (_errors && _errors->size() > static_cast<std::size_t>(MaxErrors)) return;
    Append(ErrorSet(Shift(index, 1), code));
}

void ParseSet::AddError(int32_t index, std::string message, int32_t code) {
    // A failure (501, 502) ends the read, so it comes once; it is kept past
    // the limit, since the call reports it by its message and the end pass
    // of a validating read must see it to refuse to run.
    if (ErrorSet::IsFailure(code)) {
        if (!_errors) _errors.emplace();
        _errors->push_back(ErrorSet(Shift(index, 1), code, std::move(message)));
        return;
    }
    if (_errors && _errors->size() > static_cast<std::size_t>(MaxErrors)) return;
    Append(ErrorSet(Shift(index, 1), code, std::move(message)));
}

// --- parsing ------------------------------------------------------------------

void ParseSet::StartParsing(const MessageContext& context) {
    if (!_format) throw ArgumentNullError("Format");
    if (!_modelClient) throw ArgumentNullError("_modelClient");
    // The template id is made of these fields alone: the same fields, the
    // same template, already held and compiled.
    if (_startKnown && context.Name == _startContext.Name && context.Version == _startContext.Version &&
        context.Agency == _startContext.Agency && context.Format == _startContext.Format &&
        context.Model == _startContext.Model) {
        _path.assign(_startPath.begin(), _startPath.end());
        return;
    }
    const std::string id = context.GetId();
    if (!_format->Messages || !_format->Messages->Contains(id)) {
        const IModelClient& client = *_modelClient;
        const std::string_view model = context.Model ? std::string_view(*context.Model) : std::string_view();
        FormatBytes bytes = AsyncHelper::RunSync(
            [&] { return client.GetFormat(context.Format, context.Agency, context.Version, context.Name, model); });
        if (bytes.empty()) throw FormatNotFoundError(NotFoundMessage(context));
        std::unique_ptr<FSet> incoming = FSetContext::Default().Read(std::span<const uint8_t>(bytes));
        if (!incoming || !incoming->Messages || incoming->Messages->empty())
            throw FormatNotFoundError(NotFoundMessage(context));
        MergeFormat(std::move(incoming), id);
    }
    const Message& message = _format->GetMessage(id);
    if (!message.S) throw ArgumentNullError("S");
    _path.clear();
    for (auto it = message.S->rbegin(); it != message.S->rend(); ++it) _path.push_back(SlotOf(*it));
    CompilePending();
    _startContext = context;
    _startPath.assign(_path.begin(), _path.end());
    _startKnown = true;
}

bool ParseSet::Place(int32_t index, std::string_view segment, std::string_view tag, const Separators* separators,
                     int32_t& ordinal) {
    if (!_format) throw ArgumentNullError("Format");
    if (_path.empty()) {
        int32_t control = -1;
        if (_format->TryGetFromControls(tag, control)) {
            Placed(index, control, nullptr);
            ordinal = control;
            return true;
        }
    }

    const uint64_t tagKey = TagKey(tag);
    _qualifiers.Cut = 0;  // none cut yet for this segment
    const uint32_t* const path = _path.data();
    for (std::size_t i = _path.size(); i-- > 0;) {
        const Slot& slot = _slots[path[i]];
        if (slot.Filter != tagKey && slot.Filter != AnyTag) continue;
        const Alternative* alt = _alts.data() + slot.AltBegin;
        for (const Alternative* const last = alt + slot.AltCount; alt != last; ++alt) {
            if (alt->TagKey != tagKey || (tagKey == LongText && alt->Tag != tag)) continue;
            if (alt->HasCodes && segment.size() != alt->Tag.size() &&
                !QualifiersFit(*alt, segment, separators))
                continue;
            // The matched candidate stays in front, what may follow it goes before it.
            _path.resize(i + 1);
            const uint32_t* const next = _next.data() + alt->NextBegin;
            _path.insert(_path.end(), next, next + alt->NextCount);
            Placed(index, alt->Ordinal, alt);
            ordinal = alt->Ordinal;
            return true;
        }
        if (slot.Kind == SlotKind::Fallback) {
            // A candidate the format set cannot fully describe: let the
            // format set decide, so that its lookup failures surface exactly
            // where and when they would.
            MatchResult result = _format->TryMatch(segment, tag, slot.Ordinal, separators, index);
            if (!result.Matched()) continue;
            RequireSegmentTerm(result.Ordinal, tag);
            _path.resize(i + 1);
            for (auto it = result.Next->rbegin(); it != result.Next->rend(); ++it) _path.push_back(SlotOf(*it));
            CompilePending();
            Placed(index, result.Ordinal, nullptr);
            ordinal = result.Ordinal;
            return true;
        }
    }

    if (int32_t control = -1; _format->TryGetFromControls(tag, control)) {
        // An envelope segment inside a transaction set: its SE is missing.
        Placed(index, control, nullptr);
        AddError(Shift(index, -1), TrailerMissing);
        StopParsing();
        ordinal = control;
        return true;
    }
    AddError(tag, index, SegmentNotExpected);
    return false;
}

// A loop's first member marked an element or composite (or anything but a
// segment) while its id names a segment: placing the segment there would
// leave the writer and the validator a segment at a term that has no
// segment's shape. Out of line, so that Place stays small.
void ParseSet::RequireSegmentTerm(int32_t ordinal, std::string_view tag) const {
    if (const Term& placed = _format->GetTerm(ordinal); placed.T != KindSegment)
        throw Failure("Unexpected term type " + std::to_string(placed.T) + " for segment " +
                      std::string(tag) + " at term id = " + std::to_string(ordinal));
}

void ParseSet::Placed(int32_t index, int32_t ordinal, const Alternative* alt) {
    if (_keepData) AddToMap(index, ordinal);
    _lastOrdinal = ordinal;
    _lastLoopIdKnown = alt && alt->LoopIdKnown;
    _lastLoopId = alt ? alt->LoopId : std::nullopt;
}

void ParseSet::CutQualifiers(const Alternative& alt, std::string_view segment, const Separators& separators) {
    SegmentQualifiers& q = _qualifiers;
    if (q.IsHL != alt.IsHL) q.Cut = 0;
    q.Cut |= alt.Want;
    q.IsHL = alt.IsHL;
    if (separators.DataElement != _elementPoint || *separators.ComponentDataElement != _componentPoint ||
        _element.Size == 0)
        EncodeDelimiters(separators);
    const auto cut = SegmentHelper::GetQualifiers(segment, _element, _component, alt.IsHL, (q.Cut & WantFirst) != 0,
                                                  (q.Cut & WantSecond) != 0);
    q.First = cut.First;
    q.Second = cut.Second;
}

void ParseSet::EncodeDelimiters(const Separators& separators) {
    _elementPoint = separators.DataElement;
    _element = Utf8Char(_elementPoint);
    _componentPoint = *separators.ComponentDataElement;
    _component = Utf8Char(_componentPoint);
}

std::optional<std::string_view> ParseSet::LookUpParentLoopId(int32_t ordinal) const {
    if (!_format) throw ArgumentNullError("Format");
    return _format->GetParentLoopId(ordinal);
}

void ParseSet::StartMap() {
    _data.emplace();
    _data->reserve(512);
}

void ParseSet::SetData(std::optional<PlacedSegments> data) { _data = std::move(data); }

// --- compiled candidates -----------------------------------------------------

uint32_t ParseSet::SlotOf(int32_t ordinal) {
    auto [it, added] = _slotIndex.try_emplace(ordinal, static_cast<uint32_t>(_slots.size()));
    if (added) {
        _slots.push_back(Slot{ordinal, SlotKind::Pending, 0, 0});
        _pending.push_back(it->second);
    }
    return it->second;
}

void ParseSet::CompilePending() {
    while (!_pending.empty()) {
        const uint32_t slot = _pending.back();
        _pending.pop_back();
        CompileSlot(slot);
    }
}

void ParseSet::CompileSlot(uint32_t slotId) {
    const FSet& set = *_format;
    const int32_t ordinal = _slots[slotId].Ordinal;

    struct Draft {
        const Segment* Definition;
        int32_t Ordinal;
        std::vector<int32_t> Next;
    };
    std::vector<Draft> drafts;
    bool never = false;
    bool misplaced = false;  // a loop whose first member is no segment term
    try {
        // The same walk as FSet::TryMatch, done once: every lookup it would
        // make for this candidate is made here.
        const Term& term = set.GetTerm(ordinal);
        auto loopDraft = [&](const Group& loop, const std::vector<int32_t>* after) {
            const Term& trigger = set.GetTerm((*loop.S)[0]);
            if (trigger.T != KindSegment) misplaced = true;
            Draft d{&set.GetSegment(trigger.Id), trigger.O, {}};
            d.Next.assign(loop.S->begin() + 1, loop.S->end());
            if (after) d.Next.insert(d.Next.end(), after->begin(), after->end());
            return d;
        };
        switch (term.T) {
        case KindSegment:
            drafts.push_back(Draft{&set.GetSegment(term.Id), ordinal, {}});
            break;
        case KindLoop:
            drafts.push_back(loopDraft(set.GetLoop(term.Id), nullptr));
            break;
        case KindAllGroup: {
            const Group& group = set.GetLoop(term.Id);
            for (const int32_t member : *group.S) {
                const Term& child = set.GetTerm(member);
                if (child.T == KindSegment) {
                    drafts.push_back(Draft{&set.GetSegment(child.Id), child.O, *group.S});
                } else if (child.T == KindLoop) {
                    drafts.push_back(loopDraft(set.GetLoop(child.Id), group.S.get()));
                }
            }
            break;
        }
        default:
            never = true;
            break;
        }
    } catch (const std::runtime_error&) {
        misplaced = true;
    }
    if (misplaced) {
        // Matched through the format set, whose failures (and the refusal
        // of a segment at a term of another kind) then come where they would.
        _slots[slotId].Kind = SlotKind::Fallback;
        _slots[slotId].Filter = AnyTag;
        return;
    }
    if (never || drafts.empty()) {
        _slots[slotId].Kind = SlotKind::Never;
        return;
    }

    const auto altBegin = static_cast<uint32_t>(_alts.size());
    for (const Draft& d : drafts) {
        Alternative alt;
        const Segment& s = *d.Definition;
        if (s.Tag) {
            alt.Tag = *s.Tag;
            alt.TagKey = TagKey(alt.Tag);
        } else {
            alt.TagKey = NoTag;
        }
        alt.HasCodes = s.FC != 0 || s.SC != 0;
        alt.IsHL = s.Tag && alt.Tag == "HL";
        if (s.FC != 0) alt.First = set.GetCodeList(s.FC);
        if (s.SC != 0) alt.Second = set.GetCodeList(s.SC);
        alt.Want = static_cast<uint8_t>((alt.First.Empty() ? 0 : WantFirst) | (alt.Second.Empty() ? 0 : WantSecond));
        alt.Ordinal = d.Ordinal;
        try {
            alt.LoopId = set.GetParentLoopId(d.Ordinal);
            alt.LoopIdKnown = true;
        } catch (const std::runtime_error&) {
            alt.LoopIdKnown = false;  // asked again after placing, where it fails as it should
        }
        // Kept last first, the order they are pushed onto the path in.
        alt.NextBegin = static_cast<uint32_t>(_next.size());
        alt.NextCount = static_cast<uint32_t>(d.Next.size());
        for (auto next = d.Next.rbegin(); next != d.Next.rend(); ++next) {
            const uint32_t id = SlotOf(*next);
            _next.push_back(id);
        }
        _alts.push_back(alt);
    }
    Slot& slot = _slots[slotId];
    slot.Kind = SlotKind::Compiled;
    slot.AltBegin = altBegin;
    slot.AltCount = static_cast<uint32_t>(drafts.size());
    slot.Filter = slot.AltCount == 1 ? _alts[altBegin].TagKey : AnyTag;
}

void ParseSet::ResetMatcher() {
    // Keep the open path by ordinal and compile it again against the new set.
    std::vector<int32_t> ordinals;
    ordinals.reserve(_path.size());
    for (const uint32_t id : _path) ordinals.push_back(_slots[id].Ordinal);
    _slots.clear();
    _alts.clear();
    _next.clear();
    _slotIndex.clear();
    _pending.clear();
    _startKnown = false;
    _startPath.clear();
    _path.clear();
    _lastLoopIdKnown = false;
    if (!_format) return;
    for (const int32_t ordinal : ordinals) _path.push_back(SlotOf(ordinal));
    CompilePending();
}

// --- merging ------------------------------------------------------------------

void ParseSet::OffsetSeq(std::span<int32_t> values, int32_t offset) noexcept {
    for (int32_t& value : values) value = Shift(value, offset);
}

void ParseSet::MergeFormat(std::unique_ptr<FSet> incoming, std::string_view templateId) {
    if (!incoming) throw ArgumentNullError("format");
    // Rule texts are read once per template, here; a malformed one is kept
    // as a failure for the validator, so it never stops a merge.
    SyntaxRules::Prepare(*incoming);
    if (!_format) {
        SetFormat(std::move(incoming));
        return;
    }
    FSet& mine = *_format;
    FSet& theirs = *incoming;
    const int32_t offset = (!mine.Messages || mine.Messages->empty()) ? 0 : mine.OrdinalIndex;

    // Rules first: a malformed one fails here, before the reader's set has
    // changed, so a failed merge leaves nothing half-done behind (the tables
    // merged but OrdinalIndex not moved would make the next merge shift its
    // ordinals onto ones already in use).
    if (theirs.Rules) {
        for (auto& rule : *theirs.Rules) {
            if (offset > 0)
                for (SubRule& sub : rule->SubRules)
                    if (!sub.Elements.empty()) sub.Elements[0] = Shift(sub.Elements[0], offset);
            rule->Init();
        }
    }

    auto noShift = [](auto&) {};
    auto shiftS = [offset](auto& record) {
        if (offset > 0) record.S = Shifted(record.S, offset);
    };
    MergeTable(mine.Codes, theirs.Codes, noShift);
    MergeTable(mine.Elements, theirs.Elements, noShift);
    MergeTable(mine.Composites, theirs.Composites, shiftS);
    MergeTable(mine.Segments, theirs.Segments, shiftS);
    MergeTable(mine.Groups, theirs.Groups, shiftS);

    if (!mine.Messages) {
        mine.Messages = std::move(theirs.Messages);
    } else if (theirs.Messages) {
        for (auto& [key, message] : *theirs.Messages) {
            if (mine.Messages->Contains(templateId)) break;  // only the first entry is filed
            shiftS(message);
            mine.Messages->TryAdd(templateId, std::move(message));
        }
    }

    if (!mine.Terms) {
        mine.Terms = std::move(theirs.Terms);
    } else if (theirs.Terms) {
        for (auto& [key, term] : *theirs.Terms) {
            // Only a positive offset moves anything: terms move with the
            // arrays that name them, or not at all.
            if (offset <= 0) {
                mine.Terms->TryAdd(key, std::move(term));
                continue;
            }
            term.O = Shift(term.O, offset);
            if (term.PId > 0) term.PId = Shift(term.PId, offset);
            mine.Terms->TryAdd(Shift(key, offset), std::move(term));
        }
    }

    if (theirs.Rules) {
        if (!theirs.Rules->empty() && !mine.Rules) mine.Rules.emplace();
        for (auto& rule : *theirs.Rules) mine.Rules->push_back(std::move(rule));
    }

    mine.OrdinalIndex = offset == 0 ? theirs.OrdinalIndex : Shift(mine.OrdinalIndex, theirs.OrdinalIndex);
    ResetMatcher();
}

}  // namespace Rov::Uridodu
