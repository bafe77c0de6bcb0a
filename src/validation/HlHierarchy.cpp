#include "validation/HlHierarchy.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "formats/FSet.h"
#include "validation/ValidationSet.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t kParentNotUnique = 33;
constexpr int32_t kParentIdInRoot = 34;
constexpr int32_t kFirstIdNotOne = 35;
constexpr int32_t kNoChildren = 36;
constexpr int32_t kRootHasParent = 37;
constexpr int32_t kParentNotFound = 38;
constexpr int32_t kNoParentId = 39;
constexpr int32_t kParentIdMismatch = 40;
constexpr int32_t kParentNotMarked = 41;
constexpr int32_t kIdNotNumeric = 42;
constexpr int32_t kIdNotSequential = 43;

constexpr int kSlotId = 0;
constexpr int kSlotParentId = 1;
constexpr int kSlotChildCode = 2;
// The 0-based element position of each slot.
constexpr int32_t kSlotPositions[3] = {0, 1, 3};

}  // namespace

void HlHierarchy::Add(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
                      char32_t dataElementSeparator, const FSet& set) {
    const auto find = [this](int32_t ordinal) -> HlTerm* {
        for (HlTerm& known : _terms)
            if (known.Ordinal == ordinal) return &known;
        return nullptr;
    };
    if (!find(term.O)) _terms.push_back(HlTerm{term.O, set.GetHLParent(term), -1});
    HlTerm& own = *find(term.O);
    int32_t parent = -1;
    if (own.TemplateParent >= 0)
        if (const HlTerm* level = find(own.TemplateParent)) parent = level->Last;
    const auto index = static_cast<int32_t>(_contexts.size());
    _contexts.emplace_back(segment, definition, term, position, dataElementSeparator, index, parent);
    own.Last = index;
}

void HlHierarchy::Clear() noexcept {
    _contexts.clear();
    for (HlTerm& known : _terms) known.Last = -1;
}

HlHierarchy::Key HlHierarchy::KeyOf(std::string_view text, int32_t index) noexcept {
    return Key{std::hash<std::string_view>{}(text), text, index};
}

bool HlHierarchy::HasChild(const HlContext& hl) const {
    const Key key = KeyOf(hl.Id());
    const auto found = std::lower_bound(_parentIds.begin(), _parentIds.end(), key);
    return found != _parentIds.end() && found->Hash == key.Hash && found->Text == key.Text;
}

HlHierarchy::Finding HlHierarchy::Check(const HlContext& hl, bool skipSequence, bool anyTemplateParent) const {
    int32_t parent = hl.TemplateParent();
    if (parent < 0) {
        // No parent level in the template: the parent is the HL whose id
        // this one names, if exactly one has it.
        const Key key = KeyOf(hl.ParentId());
        const auto same = [&key](const Key& entry) { return entry.Hash == key.Hash && entry.Text == key.Text; };
        const auto first = std::lower_bound(_ids.begin(), _ids.end(), key);
        if (first != _ids.end() && same(*first)) {
            if (first + 1 != _ids.end() && same(first[1])) return {kParentNotUnique, kSlotParentId};
            parent = first->Index;
        }
    }
    const bool isFirst = hl.Index() == 0;
    const bool childMissing = hl.ChildCode() == "1" && !HasChild(hl);
    if (parent < 0) {
        if (isFirst) {
            if (!hl.ParentId().empty()) return {kParentIdInRoot, kSlotParentId};
            if (!skipSequence && hl.Id() != "1") return {kFirstIdNotOne, kSlotId};
        } else {
            if (!anyTemplateParent) return {kParentNotFound, kSlotParentId};
            if (!hl.ParentId().empty()) return {kParentIdInRoot, kSlotParentId};
        }
        if (childMissing) return {kNoChildren, kSlotChildCode};
        return {};
    }
    if (isFirst) return {kRootHasParent, kSlotParentId};
    const HlContext& parentHl = _contexts[static_cast<std::size_t>(parent)];
    if (hl.ParentId().empty()) return {kNoParentId, kSlotParentId};
    if (hl.ParentId() != parentHl.Id()) return {kParentIdMismatch, kSlotParentId};
    if (!parentHl.ChildCode().empty() && parentHl.ChildCode() != "1") return {kParentNotMarked, kSlotChildCode};
    if (childMissing) return {kNoChildren, kSlotChildCode};
    if (skipSequence) return {};
    const HlContext& previous = _contexts[static_cast<std::size_t>(hl.Index() - 1)];
    const std::optional<int32_t> id = hl.GetIdInt();
    const std::optional<int32_t> previousId = previous.GetIdInt();
    if (!id || !previousId) return {kIdNotNumeric, kSlotId};
    // In 64 bits: the id after 2147483647 is not a 32-bit number.
    if (int64_t{*id} != int64_t{*previousId} + 1) return {kIdNotSequential, kSlotId};
    return {};
}

void HlHierarchy::Validate(bool skipSequence, ValidationSet& result, const FSet& set) {
    if (_contexts.empty()) return;
    _ids.clear();
    _parentIds.clear();
    bool anyTemplateParent = false;
    for (const HlContext& hl : _contexts) {
        _ids.push_back(KeyOf(hl.Id(), hl.Index()));
        _parentIds.push_back(KeyOf(hl.ParentId()));
        anyTemplateParent = anyTemplateParent || hl.TemplateParent() >= 0;
    }
    std::sort(_ids.begin(), _ids.end());
    std::sort(_parentIds.begin(), _parentIds.end());

    for (const HlContext& hl : _contexts) {
        const Finding finding = Check(hl, skipSequence, anyTemplateParent);
        if (finding.Code == 0) continue;
        // The data is the text of the element the error points at, as for
        // every other element error; none when that element is empty.
        const std::string_view text = finding.Slot == kSlotId         ? hl.Id()
                                      : finding.Slot == kSlotParentId ? hl.ParentId()
                                                                      : hl.ChildCode();
        std::optional<std::string> data;
        if (!text.empty()) data.emplace(text);
        result.AddError(hl.TermOrdinal(), hl.Position(), hl.ElementOrdinal(finding.Slot),
                        kSlotPositions[finding.Slot], 0, 1, finding.Code, std::move(data), set);
    }
    _ids.clear();
    _parentIds.clear();
}

}  // namespace Rov::Uridodu
