#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Rov::Uridodu {

// A keyed table that keeps its entries in the order they were first added and
// answers a lookup with one probe.
//
// Entries live in a deque, so a reference to a stored value stays valid for
// the table's whole life: adding entries never moves the existing ones, and
// Set replaces a value in place. The format set hands out such references
// instead of copying records on every lookup.
//
// Integer keys are indexed by a dense slot vector while they are small and
// non-negative (template ordinals: a few thousand at most), anything else by
// a hash map (element ids are hash-like 32-bit values). String keys compare
// exactly, case included.
template <class K, class V>
class OrderedTable {
    static_assert(std::is_same_v<K, int32_t> || std::is_same_v<K, std::string>,
                  "keys are int32 ids or exact text");

public:
    using Entry = std::pair<K, V>;
    using KeyArg = std::conditional_t<std::is_same_v<K, int32_t>, int32_t, std::string_view>;

    const V* Find(KeyArg key) const {
        const int64_t slot = SlotOf(key);
        return slot < 0 ? nullptr : &entries_[static_cast<size_t>(slot)].second;
    }
    V* Find(KeyArg key) {
        const int64_t slot = SlotOf(key);
        return slot < 0 ? nullptr : &entries_[static_cast<size_t>(slot)].second;
    }
    bool Contains(KeyArg key) const { return SlotOf(key) >= 0; }

    // Adds the entry unless the key is present; true when it was added.
    bool TryAdd(KeyArg key, V value) {
        if (SlotOf(key) >= 0) return false;
        Append(key, std::move(value));
        return true;
    }

    // Stores the value under the key: an existing entry keeps its place and
    // takes the new value, a new key is appended.
    V& Set(KeyArg key, V value) {
        const int64_t slot = SlotOf(key);
        if (slot >= 0) {
            V& stored = entries_[static_cast<size_t>(slot)].second;
            stored = std::move(value);
            return stored;
        }
        return Append(key, std::move(value));
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

private:
    // Small non-negative integer keys go to the dense index up to this bound,
    // and only while the index stays within a small multiple of the entry
    // count: a hash-like id that happens to be small (one in four thousand
    // is below the bound) must not cost megabytes of index. A key that did
    // not fit the index when it was added lives in the hash map, so a lookup
    // that misses the index asks the map as well.
    static constexpr int32_t kDenseLimit = 1 << 20;
    static constexpr size_t kDenseSlack = 1024;

    bool FitsDense(int32_t key) const noexcept {
        return key >= 0 && key < kDenseLimit &&
               (static_cast<size_t>(key) < dense_.size() ||
                static_cast<size_t>(key) <= 2 * entries_.size() + kDenseSlack);
    }

    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using SparseIndex = std::conditional_t<std::is_same_v<K, int32_t>,
                                           std::unordered_map<int32_t, size_t>,
                                           std::unordered_map<std::string, size_t, StringHash, std::equal_to<>>>;

    int64_t SlotOf(KeyArg key) const {
        if constexpr (std::is_same_v<K, int32_t>) {
            if (key >= 0 && static_cast<size_t>(key) < dense_.size()) {
                const uint32_t slot = dense_[static_cast<size_t>(key)];
                if (slot != 0 || sparse_.empty()) return static_cast<int64_t>(slot) - 1;
            } else if (sparse_.empty()) {
                return -1;
            }
        }
        auto it = sparse_.find(key);
        return it == sparse_.end() ? -1 : static_cast<int64_t>(it->second);
    }

    V& Append(KeyArg key, V&& value) {
        const size_t slot = entries_.size();
        entries_.emplace_back(K(key), std::move(value));
        if constexpr (std::is_same_v<K, int32_t>) {
            if (FitsDense(key)) {
                if (static_cast<size_t>(key) >= dense_.size()) dense_.resize(static_cast<size_t>(key) + 1, 0);
                dense_[static_cast<size_t>(key)] = static_cast<uint32_t>(slot + 1);
                return entries_.back().second;
            }
        }
        sparse_.emplace(K(key), slot);
        return entries_.back().second;
    }

    std::deque<Entry> entries_;
    std::vector<uint32_t> dense_;  // key -> slot + 1, 0 when absent
    SparseIndex sparse_;
};

}  // namespace Rov::Uridodu
