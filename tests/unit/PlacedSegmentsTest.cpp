#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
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
