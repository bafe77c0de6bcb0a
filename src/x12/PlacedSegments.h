#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace Rov::Uridodu {

// Where the parser placed the segments of one input, in input order: for each
// placed segment (an entry) the reader's 0-based position of the segment and
// the ordinal of the template term it sits at. Only the validator reads it,
// at the end of the input.
//
// It grows with the input, so it is kept small: the ordinals in one array
// (4 bytes per placed segment), the positions as runs. Positions follow the
// reader's counter, which counts every segment placed or not, so they run
// without a gap until a segment is left unplaced (a parse error); a run
// records where each such stretch begins. An input without parse errors is
// one run, whatever its size.
//
// One entry is added per placed segment, so the usual one (the next position
// of the last run, above every position held, with room left) is a compare
// against the position it must have and a store into room reserved ahead.
// The array is held by hand rather than as a vector for that: room reserved
// is neither cleared (which would commit memory a vector's resize touches)
// nor written through past a vector's size.
class PlacedSegments {
public:
    PlacedSegments() = default;
    // Entries given whole, in entry order; fails as Add does.
    PlacedSegments(const std::vector<int32_t>& positions, std::vector<int32_t> ordinals);
    PlacedSegments(const PlacedSegments& other);
    PlacedSegments(PlacedSegments&& other) noexcept;
    PlacedSegments& operator=(const PlacedSegments& other);
    PlacedSegments& operator=(PlacedSegments&& other) noexcept;
    ~PlacedSegments() = default;

    std::size_t size() const noexcept { return static_cast<std::size_t>(_fill - _ordinals.get()); }
    bool empty() const noexcept { return _fill == _ordinals.get(); }
    // Room for this many entries before the array next grows.
    void reserve(std::size_t entries);

    // The template ordinals, by entry.
    std::span<const int32_t> Ordinals() const noexcept { return {_ordinals.get(), size()}; }
    int32_t Ordinal(std::size_t entry) const noexcept { return _ordinals[entry]; }
    // The segment position of an entry (entry < size()).
    int32_t Position(std::size_t entry) const noexcept;
    // Whether the entries first..last (inclusive, first <= last < size())
    // hold consecutive positions: no segment between them was left unplaced.
    bool Consecutive(std::size_t first, std::size_t last) const noexcept;
    // Whether some entry holds the position.
    bool Contains(int32_t position) const noexcept;

    // Appends an entry. A position some entry already holds fails with
    // "Segment ordinal <ordinal> is duplicate.".
    void Add(int32_t position, int32_t ordinal) {
        if (position == _expected && _fill != _limit) [[likely]] {
            *_fill++ = ordinal;
            ++_expected;
            return;
        }
        AddEntry(position, ordinal);
    }

private:
    // Entries from First on hold the positions Start, Start + 1, ... up to
    // the next run.
    struct Run {
        std::size_t First;
        int32_t Start;
    };
    // Matches no position: the next entry takes the long road.
    static constexpr int64_t NoneExpected = std::numeric_limits<int64_t>::min();

    void AddEntry(int32_t position, int32_t ordinal);
    // Moves the entries into room for this many (at least size()).
    void Regrow(std::size_t entries);
    // The largest position held (when any is).
    int32_t Highest() const noexcept {
        return _expected != NoneExpected ? static_cast<int32_t>(_expected - 1) : _highest;
    }
    // The run an entry belongs to.
    const Run& RunOf(std::size_t entry) const noexcept;
    std::size_t RunEnd(std::size_t run) const noexcept {
        return run + 1 < _runs.size() ? _runs[run + 1].First : size();
    }

    std::unique_ptr<int32_t[]> _ordinals;
    int32_t* _fill = nullptr;   // past the last entry
    int32_t* _limit = nullptr;  // past the room
    std::vector<Run> _runs;
    // The position that continues the last run when it is above every one
    // held (the largest held is then one less, and _highest is stale);
    // NoneExpected otherwise.
    int64_t _expected = NoneExpected;
    int32_t _highest = 0;  // the largest position held, when any is and nothing is expected
};

}  // namespace Rov::Uridodu
