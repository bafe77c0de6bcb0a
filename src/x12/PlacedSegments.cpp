/*
 * Keeps the placed ordinals in one array in the order they were added and stores no position per
 * entry. A run holds the first entry and the starting position of a stretch whose positions rise
 * by one, so a position is worked out from its run. AddEntry appends an ordinal, opens a run where
 * the stretch breaks and updates the highest and expected positions. The lookups rely on runs
 * being ordered by entry, with the first run at entry 0.
 */
#include "x12/PlacedSegments.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "formats/Failures.h"

namespace Rov::Uridodu {
namespace {

// Positions are offsets from a run's start; a position far from it (a map
// handed in with absurd values) wraps instead of overflowing.
int32_t Offset(int32_t start, std::size_t by) noexcept {
    // The sum is unsigned because signed overflow is undefined: 2147483647 plus 1 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(by));
}

}  // namespace

PlacedSegments::PlacedSegments(const std::vector<int32_t>& positions, std::vector<int32_t> ordinals) {
    if (positions.size() != ordinals.size()) throw std::invalid_argument("Positions and ordinals differ in number.");
    reserve(ordinals.size());
    for (std::size_t i = 0; i < positions.size(); ++i) Add(positions[i], ordinals[i]);
}

PlacedSegments::PlacedSegments(const PlacedSegments& other)
    : _runs(other._runs), _expected(other._expected), _highest(other._highest) {
    const std::size_t entries = other.size();
    if (entries == 0) return;
    // The copy gets room for exactly the entries held, so the next append has to regrow.
    _ordinals = std::make_unique_for_overwrite<int32_t[]>(entries);
    std::copy(other._ordinals.get(), other._fill, _ordinals.get());
    _fill = _ordinals.get() + entries;
    _limit = _fill;
}

PlacedSegments::PlacedSegments(PlacedSegments&& other) noexcept
    : _ordinals(std::move(other._ordinals)),
      _fill(std::exchange(other._fill, nullptr)),
      _limit(std::exchange(other._limit, nullptr)),
      _runs(std::move(other._runs)),
      _expected(std::exchange(other._expected, NoneExpected)),
      _highest(std::exchange(other._highest, 0)) {
    other._runs.clear();
}

PlacedSegments& PlacedSegments::operator=(const PlacedSegments& other) {
    // The copy is completed in a temporary first, so a failed allocation leaves this map as it
    // was.
    if (this != &other) *this = PlacedSegments(other);
    return *this;
}

PlacedSegments& PlacedSegments::operator=(PlacedSegments&& other) noexcept {
    if (this == &other) return *this;
    _ordinals = std::move(other._ordinals);
    _fill = std::exchange(other._fill, nullptr);
    _limit = std::exchange(other._limit, nullptr);
    _runs = std::move(other._runs);
    // A moved-from vector may still hold elements after assignment, and leftover runs would
    // describe entries that are gone.
    other._runs.clear();
    _expected = std::exchange(other._expected, NoneExpected);
    _highest = std::exchange(other._highest, 0);
    return *this;
}

void PlacedSegments::reserve(std::size_t entries) {
    if (entries > static_cast<std::size_t>(_limit - _ordinals.get())) Regrow(entries);
}

// The new room must hold at least the current entries. Their number is taken first, because
// replacing the array leaves the old fill pointer dangling.
void PlacedSegments::Regrow(std::size_t entries) {
    const std::size_t held = size();
    // Not cleared: only the entries held are ever read.
    auto room = std::make_unique_for_overwrite<int32_t[]>(entries);
    std::copy(_ordinals.get(), _fill, room.get());
    _ordinals = std::move(room);
    _fill = _ordinals.get() + held;
    _limit = _ordinals.get() + entries;
}

const PlacedSegments::Run& PlacedSegments::RunOf(std::size_t entry) const noexcept {
    // Usually one run: the search is for inputs with parse errors.
    if (_runs.size() == 1) return _runs.front();
    // Finds the first run starting after the entry and steps back one: with runs starting at
    // entries 0, 5 and 9, entry 6 stops at 9 and yields the run at 5.
    const auto after =
        std::upper_bound(_runs.begin(), _runs.end(), entry, [](std::size_t e, const Run& r) { return e < r.First; });
    return *(after - 1);
}

int32_t PlacedSegments::Position(std::size_t entry) const noexcept {
    const Run& run = RunOf(entry);
    return Offset(run.Start, entry - run.First);
}

bool PlacedSegments::Consecutive(std::size_t first, std::size_t last) const noexcept {
    const auto after =
        std::upper_bound(_runs.begin(), _runs.end(), first, [](std::size_t e, const Run& r) { return e < r.First; });
    // True when no run starts after first and up to last. With runs at 0 and 5, entries 2 to 4
    // pass and 2 to 5 do not.
    return after == _runs.end() || after->First > last;
}

bool PlacedSegments::Contains(int32_t position) const noexcept {
    // Runs are ordered by entry, not necessarily by position, so a binary search on position would
    // not work.
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        const int64_t offset = int64_t{position} - _runs[r].Start;
        if (offset >= 0 && static_cast<uint64_t>(offset) < RunEnd(r) - _runs[r].First) return true;
    }
    return false;
}

void PlacedSegments::AddEntry(int32_t position, int32_t ordinal) {
    const std::size_t next = size();
    bool opensRun = true;
    int32_t highest = position;
    if (next > 0) {
        highest = Highest();
        // The reader's counter only grows, so a position above every one
        // held is new and the search is skipped.
        if (position <= highest && Contains(position))
            throw Failure("Segment ordinal " + std::to_string(ordinal) + " is duplicate.");
        const Run& last = _runs.back();
        // A last run with First 4 and Start 10 continues at entry 7 only with position 13; the
        // 64-bit sum cannot wrap into a false match.
        opensRun = int64_t{last.Start} + static_cast<int64_t>(next - last.First) != position;
        highest = std::max(highest, position);
    }
    // Whatever may fail comes before anything changes.
    if (_fill == _limit) Regrow(next < 8 ? 16 : 2 * next);
    if (opensRun) _runs.push_back(Run{next, position});
    *_fill++ = ordinal;
    _highest = highest;
    const Run& last = _runs.back();
    const int64_t following = int64_t{last.Start} + static_cast<int64_t>(size() - last.First);
    // A following position at or below the highest may already be held, so it is not offered as
    // expected: after 5, 6, 2 the following one is 3, below 6.
    _expected = following > highest ? following : NoneExpected;
}

}  // namespace Rov::Uridodu
