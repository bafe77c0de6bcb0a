#pragma once
#include <cstddef>
#include <cstdint>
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
class PlacedSegments {
public:
    PlacedSegments() = default;
    // Entries given whole, in entry order; fails as Add does.
    PlacedSegments(const std::vector<int32_t>& positions, std::vector<int32_t> ordinals);

    std::size_t size() const noexcept { return _ordinals.size(); }
    bool empty() const noexcept { return _ordinals.empty(); }
    void reserve(std::size_t entries) { _ordinals.reserve(entries); }

    // The template ordinals, by entry.
    std::span<const int32_t> Ordinals() const noexcept { return _ordinals; }
    int32_t Ordinal(std::size_t entry) const noexcept { return _ordinals[entry]; }
    // The segment position of an entry (entry < size()).
    int32_t Position(std::size_t entry) const noexcept;
    // Whether the entries first..last (inclusive, first <= last < size())
    // hold consecutive positions: no segment between them was left unplaced.
    bool Consecutive(std::size_t first, std::size_t last) const noexcept;
    // Whether some entry holds the position.
    bool Contains(int32_t position) const noexcept;

    // Appends an entry. A position some entry already holds fails with
    // "Segment ordinal <ordinal> is duplicate.". Inline for the usual entry,
    // the one after the last in the same run: one is added per segment.
    void Add(int32_t position, int32_t ordinal) {
        const std::size_t next = _ordinals.size();
        if (next > 0 && position > _highest) {
            const Run& last = _runs.back();
            if (int64_t{last.Start} + static_cast<int64_t>(next - last.First) == position) [[likely]] {
                _ordinals.push_back(ordinal);
                _highest = position;
                return;
            }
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
    void AddEntry(int32_t position, int32_t ordinal);
    // The run an entry belongs to.
    const Run& RunOf(std::size_t entry) const noexcept;
    std::size_t RunEnd(std::size_t run) const noexcept {
        return run + 1 < _runs.size() ? _runs[run + 1].First : _ordinals.size();
    }

    std::vector<int32_t> _ordinals;
    std::vector<Run> _runs;
    int32_t _highest = 0;  // the largest position held, when any is
};

}  // namespace Rov::Uridodu
