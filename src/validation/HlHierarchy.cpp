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

HlHierarchy::HlTerm& HlHierarchy::NewTermOf(const Term& term, const FSet& set) {
    if (_termsOf != &set) {
        _terms.clear();
        _termsOf = &set;
    }
    for (HlTerm& known : _terms)
        if (known.Ordinal == term.O) return known;
    _terms.push_back(HlTerm{term.O, set.GetHLParent(term), -1, -1});
    return _terms.back();
}

int32_t HlHierarchy::ParentOf(HlTerm& own) {
    if (own.TemplateParent < 0) return -1;
    if (own.Level < 0) {
        // The parent level's term may not have been met yet: look again next time.
        for (std::size_t i = 0; i < _terms.size(); ++i)
            if (_terms[i].Ordinal == own.TemplateParent) own.Level = static_cast<int32_t>(i);
        if (own.Level < 0) return -1;
    }
    return _terms[static_cast<std::size_t>(own.Level)].Last;
}

void HlHierarchy::Add(std::string_view segment, const Segment& definition, const Term& term, int32_t position,
                      char32_t dataElementSeparator, const FSet& set) {
    std::string_view elements[4];
    const std::size_t count = HlContext::Cut(segment, dataElementSeparator, elements);
    Add(std::span<const std::string_view>(elements, count), definition, term, position, set);
}

void HlHierarchy::Add(std::span<const std::string_view> elements, const Segment& definition, const Term& term,
                      int32_t position, const FSet& set) {
    HlTerm& own = TermOf(term, set);
    const int32_t parent = ParentOf(own);
    std::string_view texts[3];
    int32_t ordinals[3];
    const std::size_t total = HlContext::Pick(elements, definition, texts, ordinals);
    if (_texts.size() - _used < total) [[unlikely]]
        _texts.resize(std::max({_texts.size() * 2, _used + total, std::size_t{256}}));
    const auto at = static_cast<uint32_t>(_used);
    uint32_t ends[3];
    HlContext::CopyTexts(_texts.data() + _used, texts, ends);
    Record record;
    record.Begins[0] = at;
    record.Begins[1] = at + ends[0];
    record.Begins[2] = at + ends[1];
    _used += total;
    record.Sizes[0] = static_cast<uint32_t>(texts[0].size());
    record.Sizes[1] = static_cast<uint32_t>(texts[1].size());
    record.Sizes[2] = static_cast<uint32_t>(texts[2].size());
    record.Position = position;
    record.TermOrdinal = term.O;
    record.Parent = parent;
    record.Ordinals[0] = ordinals[0];
    record.Ordinals[1] = ordinals[1];
    record.Ordinals[2] = ordinals[2];
    record.IdInt = HlContext::IdNumber(texts[0]);
    const auto index = static_cast<int32_t>(_records.size());
    _records.push_back(record);
    own.Last = index;
}

std::vector<HlContext> HlHierarchy::Contexts() const {
    std::vector<HlContext> contexts;
    contexts.reserve(_records.size());
    for (const Record& hl : _records) {
        const std::string_view texts[3] = {Text(hl, 0), Text(hl, 1), Text(hl, 2)};
        contexts.emplace_back(texts, hl.Ordinals, hl.TermOrdinal, hl.Position, IndexOf(hl), hl.Parent);
    }
    return contexts;
}

void HlHierarchy::Clear() noexcept {
    _records.clear();
    _used = 0;
    for (HlTerm& known : _terms) known.Last = -1;
}

namespace {

// HL ids are a few characters: FNV-1a over their bytes is cheaper than the
// library's string hash and spreads them well enough.
std::size_t HashOf(std::string_view text) noexcept {
    uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

}  // namespace

void HlHierarchy::Build(Table& table, int slot, std::size_t lookups) {
    // Each lookup without a table scans the whole list: only a few may, as
    // a share of the list would make the check grow with its square.
    constexpr std::size_t kScans = 4;
    if (lookups <= kScans) {
        table.Slots.clear();
        return;
    }
    std::size_t size = 16;
    while (size < 2 * _records.size()) size <<= 1;
    if (table.Slots.size() != size) {
        table.Slots.assign(size, Slot{});
        table.Check = 0;
    }
    if (++table.Check == 0) {  // the stamps went round: empty the slots for real
        std::fill(table.Slots.begin(), table.Slots.end(), Slot{});
        table.Check = 1;
    }
    const std::size_t mask = size - 1;
    for (const Record& hl : _records) {
        const std::string_view key = Text(hl, slot);
        const std::size_t hash = HashOf(key);
        std::size_t at = hash & mask;
        for (;; at = (at + 1) & mask) {
            Slot& entry = table.Slots[at];
            if (entry.Check != table.Check) {
                entry = Slot{hash, IndexOf(hl), 1, table.Check};
                break;
            }
            if (entry.Hash == hash && Text(_records[static_cast<std::size_t>(entry.Index)], slot) == key) {
                ++entry.Count;
                break;
            }
        }
    }
}

HlHierarchy::Holders HlHierarchy::Find(const Table& table, int slot, std::string_view wanted) const {
    Holders holders;
    if (table.Slots.empty()) {
        for (const Record& hl : _records) {
            if (Text(hl, slot) != wanted) continue;
            if (holders.Count++ == 0) holders.First = IndexOf(hl);
            if (holders.Count == 2) break;
        }
        return holders;
    }
    const std::size_t hash = HashOf(wanted);
    const std::size_t mask = table.Slots.size() - 1;
    for (std::size_t at = hash & mask; table.Slots[at].Check == table.Check; at = (at + 1) & mask) {
        const Slot& entry = table.Slots[at];
        if (entry.Hash == hash && Text(_records[static_cast<std::size_t>(entry.Index)], slot) == wanted)
            return Holders{entry.Count, entry.Index};
    }
    return holders;
}

namespace {

// HL ids are a few bytes: compared a byte at a time they cost less than a
// call to memcmp.
bool SameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

bool HlHierarchy::HasChild(const Record& hl) {
    // A blank parent id names no parent, so an HL without id has no child
    // (every root would otherwise be one).
    const std::string_view id = Text(hl, kSlotId);
    if (id.empty()) return false;
    // A child nearly always comes right after its parent: only when it does
    // not are the parent ids indexed, once per check.
    const Record* next = &hl + 1;
    if (next != _records.data() + _records.size() && SameText(Text(*next, kSlotParentId), id)) return true;
    if (!_parentIdsReady) {
        Build(_byParentId, kSlotParentId, _announcing);
        _parentIdsReady = true;
    }
    return Find(_byParentId, kSlotParentId, id).Count > 0;
}

// Inlined into Validate, its one caller: a call per HL costs more than the
// common HL's checks.
[[gnu::always_inline]] inline HlHierarchy::Finding HlHierarchy::Check(const Record& hl, bool skipSequence,
                                                                       bool anyTemplateParent) {
    // The texts asked for more than once, once.
    const std::string_view parentId = Text(hl, kSlotParentId);
    const std::string_view childCode = Text(hl, kSlotChildCode);
    int32_t parent = hl.Parent;
    if (parent < 0 && !parentId.empty()) {
        // No parent level in the template: the parent is the HL whose id
        // this one names, if exactly one has it. A blank parent id names
        // none, not an HL whose id is missing too.
        const Holders named = Find(_byId, kSlotId, parentId);
        if (named.Count > 0) {
            if (named.Count > 1) return {kParentNotUnique, kSlotParentId};
            parent = named.First;
        }
    }
    const bool isFirst = &hl == _records.data();
    const bool childMissing = childCode == "1" && !HasChild(hl);
    if (parent < 0) {
        if (isFirst) {
            if (!parentId.empty()) return {kParentIdInRoot, kSlotParentId};
            if (!skipSequence && Text(hl, kSlotId) != "1") return {kFirstIdNotOne, kSlotId};
        } else {
            if (!anyTemplateParent) return {kParentNotFound, kSlotParentId};
            if (!parentId.empty()) return {kParentIdInRoot, kSlotParentId};
        }
        if (childMissing) return {kNoChildren, kSlotChildCode};
        return {};
    }
    if (isFirst) return {kRootHasParent, kSlotParentId};
    const Record& parentHl = _records[static_cast<std::size_t>(parent)];
    if (parentId.empty()) return {kNoParentId, kSlotParentId};
    if (!SameText(parentId, Text(parentHl, kSlotId))) return {kParentIdMismatch, kSlotParentId};
    const std::string_view parentChildCode = Text(parentHl, kSlotChildCode);
    if (!parentChildCode.empty() && parentChildCode != "1") return {kParentNotMarked, kSlotChildCode};
    if (childMissing) return {kNoChildren, kSlotChildCode};
    if (skipSequence) return {};
    const Record& previous = *(&hl - 1);
    const std::optional<int32_t> number = hl.IdInt;
    const std::optional<int32_t> previousNumber = previous.IdInt;
    if (!number || !previousNumber) return {kIdNotNumeric, kSlotId};
    // In 64 bits: the id after 2147483647 is not a 32-bit number.
    if (int64_t{*number} != int64_t{*previousNumber} + 1) return {kIdNotSequential, kSlotId};
    return {};
}

void HlHierarchy::Validate(bool skipSequence, ValidationSet& result, const FSet& set, int32_t maxErrors) {
    if (_records.empty()) return;
    // An HL without a template parent that names one is looked for by the
    // ids; one with an id whose HL04 announces a child, among the parent ids.
    bool anyTemplateParent = false;
    std::size_t without = 0, announcing = 0;
    for (const Record& hl : _records) {
        anyTemplateParent = anyTemplateParent || hl.Parent >= 0;
        without += hl.Parent < 0 && hl.Sizes[kSlotParentId] != 0;
        announcing += Text(hl, kSlotChildCode) == "1" && hl.Sizes[kSlotId] != 0;
    }
    Build(_byId, kSlotId, without);
    _announcing = announcing;
    _parentIdsReady = false;

    for (const Record& hl : _records) {
        const Finding finding = Check(hl, skipSequence, anyTemplateParent);
        if (finding.Code == 0) continue;
        if (result.ErrorsCount() >= maxErrors) return;
        // The data is the text of the element the error points at, as for
        // every other element error; none when that element is empty.
        const std::string_view text = Text(hl, finding.Slot);
        std::optional<std::string> data;
        if (!text.empty()) data.emplace(text);
        result.AddError(hl.TermOrdinal, hl.Position, hl.Ordinals[finding.Slot],
                        kSlotPositions[finding.Slot], 0, 1, finding.Code, std::move(data), set);
    }
}

}  // namespace Rov::Uridodu
