#include "x12/PlacedSegments.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Rov::Uridodu {
namespace {

// Positions are offsets from a run's start; a position far from it (a map
// handed in with absurd values) wraps instead of overflowing.
int32_t Offset(int32_t start, std::size_t by) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(by));
}

}  // namespace

PlacedSegments::PlacedSegments(const std::vector<int32_t>& positions, std::vector<int32_t> ordinals) {
    if (positions.size() != ordinals.size()) throw std::invalid_argument("Positions and ordinals differ in number.");
    _ordinals.reserve(ordinals.size());
    for (std::size_t i = 0; i < positions.size(); ++i) Add(positions[i], ordinals[i]);
}

const PlacedSegments::Run& PlacedSegments::RunOf(std::size_t entry) const noexcept {
    // Usually one run: the search is for inputs with parse errors.
    if (_runs.size() == 1) return _runs.front();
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
    return after == _runs.end() || after->First > last;
}

bool PlacedSegments::Contains(int32_t position) const noexcept {
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        const int64_t offset = int64_t{position} - _runs[r].Start;
        if (offset >= 0 && static_cast<uint64_t>(offset) < RunEnd(r) - _runs[r].First) return true;
    }
    return false;
}

void PlacedSegments::AddEntry(int32_t position, int32_t ordinal) {
    const std::size_t next = _ordinals.size();
    bool opensRun = true;
    if (next > 0) {
        // The reader's counter only grows, so a position above every one
        // held is new and the search is skipped.
        if (position <= _highest && Contains(position))
            throw std::runtime_error("Segment ordinal " + std::to_string(ordinal) + " is duplicate.");
        const Run& last = _runs.back();
        opensRun = int64_t{last.Start} + static_cast<int64_t>(next - last.First) != position;
    }
    _ordinals.push_back(ordinal);
    if (opensRun) {
        try {
            _runs.push_back(Run{next, position});
        } catch (...) {
            _ordinals.pop_back();
            throw;
        }
    }
    _highest = next == 0 ? position : std::max(_highest, position);
}

}  // namespace Rov::Uridodu
