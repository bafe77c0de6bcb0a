#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "x12/PlacedSegments.h"

using namespace Rov::Uridodu;

// Positions are kept as runs; every position reads back as it was added,
// and a gap (a segment left unplaced) shows between the entries around it.
TEST(PlacedSegments, PositionsReadBackAndGapsShow) {
    struct Case {
        const char* name;
        std::vector<int32_t> positions;
        std::vector<bool> consecutiveWithNext;  // entry i and i + 1
    };
    const Case cases[] = {
        {"one run", {0, 1, 2, 3}, {true, true, true}},
        {"a segment left out", {0, 1, 3, 4}, {true, false, true}},
        {"two left out, one by one", {0, 2, 4, 5}, {false, false, true}},
        {"not from 0", {7, 8}, {true}},
        {"out of order", {3, 5, 4}, {false, false}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> ordinals(c.positions.size(), 44);
        const PlacedSegments placed(c.positions, ordinals);
        ASSERT_EQ(placed.size(), c.positions.size()) << c.name;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(placed.Position(i), c.positions[i]) << c.name << " entry " << i;
            EXPECT_TRUE(placed.Contains(c.positions[i])) << c.name;
        }
        for (std::size_t i = 0; i + 1 < c.positions.size(); ++i)
            EXPECT_EQ(placed.Consecutive(i, i + 1), c.consecutiveWithNext[i]) << c.name << " entry " << i;
        EXPECT_EQ(placed.Consecutive(0, c.positions.size() - 1),
                  std::find(c.consecutiveWithNext.begin(), c.consecutiveWithNext.end(), false) ==
                      c.consecutiveWithNext.end())
            << c.name;
    }
    const PlacedSegments gap({0, 1, 3}, {1, 26, 44});
    EXPECT_FALSE(gap.Contains(2));
    EXPECT_FALSE(gap.Contains(-1));
    EXPECT_FALSE(gap.Contains(4));
}

// Entries added one by one take a short road while they continue the last
// run above every position held and room is left; every other entry takes
// the long one. Both must agree with a plain record of what was added,
// whatever room was reserved, across growth, gaps, positions out of order
// and positions given twice (refused, leaving the map as it was).
TEST(PlacedSegments, AddedOneByOneAgreesWithAPlainRecord) {
    struct Case {
        const char* name;
        std::vector<int32_t> positions;
    };
    const Case cases[] = {
        {"one long run", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"gaps", {0, 1, 2, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {"the last again", {0, 1, 2, 2, 3, 4}},
        {"an early one again", {0, 1, 2, 3, 1, 4, 0, 5}},
        {"back, then on into held positions", {5, 6, 7, 2, 3, 4, 5, 6, 8, 9}},
        {"back, then on over the highest", {5, 6, 2, 3, 4, 7, 8, 9}},
        {"down across zero", {1, 0, -1, -2, -1, 2, 3}},
        {"up to the largest position", {INT32_MAX - 2, INT32_MAX - 1, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN + 1}},
    };
    for (const auto& c : cases) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{3}, c.positions.size()}) {
            PlacedSegments placed;
            placed.reserve(room);
            std::vector<std::pair<int32_t, int32_t>> held;  // position, ordinal
            for (std::size_t i = 0; i < c.positions.size(); ++i) {
                const int32_t position = c.positions[i];
                const int32_t ordinal = static_cast<int32_t>(100 + i);
                const bool seen = std::any_of(held.begin(), held.end(),
                                              [position](const auto& h) { return h.first == position; });
                try {
                    placed.Add(position, ordinal);
                    EXPECT_FALSE(seen) << c.name << " room " << room << ": duplicate " << position << " accepted";
                    held.emplace_back(position, ordinal);
                } catch (const std::runtime_error& e) {
                    EXPECT_TRUE(seen) << c.name << " room " << room << ": " << position << " refused";
                    std::string want = "Segment ordinal ";
                    want += std::to_string(ordinal);
                    want += " is duplicate.";
                    EXPECT_EQ(e.what(), want);
                }
                ASSERT_EQ(placed.size(), held.size()) << c.name << " room " << room;
            }
            for (std::size_t i = 0; i < held.size(); ++i) {
                EXPECT_EQ(placed.Position(i), held[i].first) << c.name << " room " << room << " entry " << i;
                EXPECT_EQ(placed.Ordinal(i), held[i].second) << c.name << " room " << room << " entry " << i;
                EXPECT_EQ(placed.Ordinals()[i], held[i].second) << c.name << " room " << room << " entry " << i;
                EXPECT_TRUE(placed.Contains(held[i].first)) << c.name << " room " << room;
                if (i + 1 < held.size()) {
                    EXPECT_EQ(placed.Consecutive(i, i + 1),
                              int64_t{held[i].first} + 1 == int64_t{held[i + 1].first})
                        << c.name << " room " << room << " entry " << i;
                }
            }
            // A copy and a moved map hold the same entries and go on alike;
            // the map moved from is empty.
            PlacedSegments copy = placed;
            PlacedSegments moved = std::move(placed);
            EXPECT_TRUE(placed.empty()) << c.name;
            for (PlacedSegments* map : {&copy, &moved}) {
                ASSERT_EQ(map->size(), held.size()) << c.name;
                for (std::size_t i = 0; i < held.size(); ++i) {
                    EXPECT_EQ(map->Position(i), held[i].first) << c.name << " entry " << i;
                    EXPECT_EQ(map->Ordinal(i), held[i].second) << c.name << " entry " << i;
                }
                EXPECT_THROW(map->Add(held.back().first, 1), std::runtime_error) << c.name;
                if (held.back().first != INT32_MAX) {
                    map->Add(held.back().first + 1, 1);
                    EXPECT_EQ(map->Position(held.size()), held.back().first + 1) << c.name;
                }
            }
        }
    }
}
