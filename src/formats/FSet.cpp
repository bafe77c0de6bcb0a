/*
 * Resolves template ids and ordinals to their records, and tests segments of a message against
 * positions of the template. A term's T decides which table its Id keys, Segments for a segment
 * and Groups for a loop or any-order group, so T must be known before Id is followed. TryMatch
 * goes from a candidate term to a segment definition, compares tags and leaves the qualifier codes
 * to IsMatch. Lookups of required records throw through Fail, while optional answers come back as
 * empty or -1. The cache of compiled code lists is the only state changed here.
 */
#include "formats/FSet.h"

#include <stdexcept>

#include "formats/Failures.h"
#include "formats/SegmentHelper.h"

namespace Rov::Uridodu {

namespace {

[[noreturn]] void Fail(const char* prefix, int32_t id) {
    throw Failure(std::string(prefix) + std::to_string(id));
}

[[noreturn]] void Fail(const char* prefix, std::string_view id) {
    std::string message(prefix);
    message.append(id);
    throw Failure(message);
}

// An absent table and an unknown id both give null, so callers need only one check.
template <class V>
const V* FindIn(const std::optional<FSet::IdTable<V>>& table, int32_t id) {
    return table ? table->Find(id) : nullptr;
}

// A definition without a tag matches nothing, not even an empty tag.
bool TagEquals(const Segment& definition, std::string_view tag) {
    return definition.Tag && *definition.Tag == tag;
}

// A loop's members after its trigger, followed by extra members when given.
OrdinalList RestAfterTrigger(const std::vector<int32_t>& loop, const std::vector<int32_t>* extra) {
    // The loop must have a member, or size() - 1 wraps around; GetLoop ensures that. Loop {10, 11,
    // 12} with extra {8, 9} gives {11, 12, 8, 9}.
    std::vector<int32_t> next;
    next.reserve(loop.size() - 1 + (extra ? extra->size() : 0));
    next.insert(next.end(), loop.begin() + 1, loop.end());
    if (extra) next.insert(next.end(), extra->begin(), extra->end());
    return MakeOrdinalList(std::move(next));
}

// One shared list that is empty but not null, because a null Next means no match.
const OrdinalList& EmptyList() {
    static const OrdinalList empty = MakeOrdinalList({});
    return empty;
}

}  // namespace

// --- lookups ---------------------------------------------------------------

const Term& FSet::GetTerm(int32_t ordinal) const {
    const Term* term = FindIn(Terms, ordinal);
    if (!term) Fail("No term defined for id = ", ordinal);
    return *term;
}

const Term& FSet::GetParentTerm(const Term& term) const {
    static const Term none{};
    return term.PId > 0 ? GetTerm(term.PId) : none;
}

const Element& FSet::GetElement(int32_t id) const {
    const Element* element = FindIn(Elements, id);
    if (!element) Fail("No element defined for id = ", id);
    return *element;
}

const Composite& FSet::GetComposite(int32_t id) const {
    const Composite* composite = FindIn(Composites, id);
    if (!composite) Fail("No composite defined for id = ", id);
    return *composite;
}

const Segment& FSet::GetSegment(int32_t id) const {
    const Segment* segment = FindIn(Segments, id);
    if (!segment) Fail("No segment defined for id = ", id);
    return *segment;
}

const Group& FSet::GetLoop(int32_t id) const {
    const Group* group = FindIn(Groups, id);
    if (!group) Fail("No group defined for id = ", id);
    // Callers read (*S)[0] as the trigger without a check of their own and rely on this one.
    if (!group->S || group->S->empty()) Fail("Group is empty for id = ", id);
    return *group;
}

const Message& FSet::GetMessage(std::string_view id) const {
    const Message* message = Messages ? Messages->Find(id) : nullptr;
    if (!message) Fail("No message defined for id = ", id);
    return *message;
}

// An unknown id and a record without text look the same to the caller, and IsMatch takes both as
// no restriction.
std::string_view FSet::GetCodeSet(int32_t id) const {
    const Code* code = FindIn(Codes, id);
    if (!code || !code->C) return {};
    return *code->C;
}

const CodeList& FSet::GetCodeList(int32_t id) const {
    const std::size_t codes = Codes ? Codes->size() : 0;
    auto known = _compiledCodes.find(id);
    // A list, once there, stays; an id found without one is asked again only
    // when code lists have been added since.
    if (known != _compiledCodes.end() && (!known->second.List.Empty() || known->second.CodesSeen == codes))
        return known->second.List;
    const std::string_view text = GetCodeSet(id);
    CompiledCodes compiled;
    compiled.CodesSeen = codes;
    // The list points into the heap array owned by Keys. Moving the pair below hands over that
    // array without relocating it, so the pointer stays good.
    if (!text.empty()) compiled.List = CodeList::Compile(text, compiled.Keys);
    if (known != _compiledCodes.end()) {
        // Overwrites the entry in place, so a reference handed out while the list was empty now
        // sees the compiled one.
        known->second = std::move(compiled);
        return known->second.List;
    }
    // The map may rehash here, but its elements do not move, so references returned earlier remain
    // valid.
    return _compiledCodes.emplace(id, std::move(compiled)).first->second.List;
}

std::optional<std::string_view> FSet::GetParentLoopId(int32_t ordinal) const {
    // Lets callers pass -1, the "none" answer of other methods, without a failed term lookup.
    if (ordinal < 1) return std::nullopt;
    const Term& term = GetTerm(ordinal);
    const Term* loop = nullptr;
    if (term.T == KindLoop) {
        loop = &term;
    } else if (term.PId > 0) {
        const Term& parent = GetTerm(term.PId);
        if (parent.T == KindLoop) loop = &parent;
    }
    if (!loop) return std::nullopt;
    const Group& group = GetLoop(loop->Id);
    if (!group.Tag) return std::nullopt;
    return std::string_view(*group.Tag);
}

bool FSet::IsTrigger(const Term& term) const {
    if (term.PId <= 0) return false;
    const Term& parent = GetTerm(term.PId);
    return parent.T == KindLoop && (*GetLoop(parent.Id).S)[0] == term.O;
}

// A loop term is answered from the loop around it, not from its own members, unlike in
// GetParentLoopId.
int32_t FSet::GetSeqOrdinal(int32_t ordinal) const {
    const Term& term = GetTerm(ordinal);
    if (term.PId > 0) {
        const Term& parent = GetTerm(term.PId);
        if (parent.T == KindLoop) return (*GetLoop(parent.Id).S)[0];
    }
    return -1;
}

// A loop {10, 11} yields 10; an any-order group holding segment 3 and that loop yields 3 and 10.
// Results follow the input order and duplicates stay.
std::vector<int32_t> FSet::GetSearchOrdinals(std::span<const int32_t> ordinals) const {
    std::vector<int32_t> result;
    result.reserve(ordinals.size());
    for (const int32_t ordinal : ordinals) {
        const Term& term = GetTerm(ordinal);
        switch (term.T) {
        case KindSegment:
            result.push_back(ordinal);
            break;
        case KindLoop:
            result.push_back((*GetLoop(term.Id).S)[0]);
            break;
        case KindAllGroup:
            for (const int32_t member : *GetLoop(term.Id).S) {
                // Looks one level down only: a member that is neither segment nor loop adds
                // nothing, whereas such a kind among the given ordinals fails.
                const Term& child = GetTerm(member);
                if (child.T == KindSegment)
                    result.push_back(child.O);
                else if (child.T == KindLoop)
                    result.push_back((*GetLoop(child.Id).S)[0]);
            }
            break;
        default:
            Fail("Invalid term in All with id = ", ordinal);
        }
    }
    return result;
}

// Climbs from the segment to its loop and on to the loop around that. With outer loop {4, 5, 7},
// where 4 is an HL segment and 7 a loop, a segment directly in loop 7 gets 4, but segment 5 gets
// -1 unless a further loop encloses the outer one.
int32_t FSet::GetHLParent(const Term& term) const {
    if (term.T != KindSegment || term.PId < 1) return -1;
    const Term& parent = GetTerm(term.PId);
    if (parent.T != KindLoop || parent.PId < 1) return -1;
    const Term& outer = GetTerm(parent.PId);
    if (outer.T != KindLoop) return -1;
    const int32_t firstOrdinal = (*GetLoop(outer.Id).S)[0];
    const Term& first = GetTerm(firstOrdinal);
    // A loop may open with a nested loop or group; its Id then keys the
    // group table, and reading it as a segment id would name some unrelated
    // segment (or none at all).
    if (first.T != KindSegment) return -1;
    const Segment& segment = GetSegment(first.Id);
    return segment.Tag && *segment.Tag == "HL" ? firstOrdinal : -1;
}

// --- segment matching ------------------------------------------------------

bool FSet::TryGetFromControls(std::string_view tag, int32_t& ordinal) const {
    // Headers are searched before trailers, so a tag in both would give the header's ordinal.
    for (const ControlMap* map : {&_headerControls, &_trailerControls}) {
        for (const auto& [key, value] : *map) {
            if (key == tag) {
                ordinal = value;
                return true;
            }
        }
    }
    ordinal = -1;
    return false;
}

MatchResult FSet::TryMatch(std::string_view segment, std::string_view tag, int32_t candidate,
                           const Separators* separators, int32_t index) const {
    const Term& term = GetTerm(candidate);
    auto matches = [&](const Term& segmentTerm) {
        const Segment& definition = GetSegment(segmentTerm.Id);
        // The tag is compared first, so qualifiers are read only from a segment of the right kind.
        return TagEquals(definition, tag) && IsMatch(segment, definition, separators, index);
    };

    switch (term.T) {
    case KindSegment:
        if (matches(term)) return {EmptyList(), candidate};
        break;
    case KindLoop: {
        const Group& loop = GetLoop(term.Id);
        const Term& trigger = GetTerm((*loop.S)[0]);
        // A loop with its trigger alone gives an empty list that is not null, which still counts
        // as matched.
        if (matches(trigger)) return {RestAfterTrigger(*loop.S, nullptr), trigger.O};
        break;
    }
    case KindAllGroup: {
        const Group& group = GetLoop(term.Id);
        // The first member that fits wins, so the order of the group decides between members
        // sharing a tag and qualifiers.
        for (const int32_t member : *group.S) {
            const Term& child = GetTerm(member);
            if (child.T == KindSegment) {
                if (matches(child)) return {group.S, child.O};
            } else if (child.T == KindLoop) {
                const Group& loop = GetLoop(child.Id);
                const Term& trigger = GetTerm((*loop.S)[0]);
                if (matches(trigger)) {
                    // After the rest of the loop the whole group follows again, so its members can
                    // come in any order and repeat.
                    if (loop.S->size() > 1) return {RestAfterTrigger(*loop.S, group.S.get()), trigger.O};
                    return {group.S, trigger.O};
                }
            }
        }
        break;
    }
    default:
        break;
    }
    // The null list marks the failure; the candidate is returned unchanged.
    return {nullptr, candidate};
}

bool FSet::IsMatch(std::string_view segment, const Segment& definition, const Separators* separators,
                   int32_t /*index*/) const {
    // Without qualifier lists the tag decides alone. This and the next exit come before the
    // separator check, so such segments match even with null separators.
    if (definition.FC == 0 && definition.SC == 0) return true;
    const size_t tagSize = definition.Tag ? definition.Tag->size() : 0;
    // Assumes the caller has compared the tag: a segment of the same length has no elements to
    // test.
    if (segment.size() == tagSize) return true;
    if (!separators || !separators->ComponentDataElement) throw ArgumentNullError("separators");

    const bool isHL = definition.Tag && *definition.Tag == "HL";
    const auto [first, second] = SegmentHelper::GetQualifiers(segment, *separators, isHL);

    // A qualifier is refused only when it is present and its list has text. With ",BY,ST," the
    // value "BY" or none at all fits, and "SE" does not.
    auto fits = [this](std::string_view qualifier, int32_t list) {
        if (qualifier.empty() || list == 0) return true;
        const std::string_view codes = GetCodeSet(list);
        return codes.empty() || SegmentHelper::IsCodeMatch(qualifier, codes);
    };
    return fits(first, definition.FC) && fits(second, definition.SC);
}

}  // namespace Rov::Uridodu
