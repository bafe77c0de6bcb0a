#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/OrderedTable.h"

using Rov::Uridodu::OrderedTable;

// Integer keys live in a dense index or a hash map depending on their size
// and the table's at the time they were added; lookups must find them in
// either place, also after the dense index has grown past a key kept in the map.
TEST(OrderedTable, FindsKeysWhereverTheyAreIndexed) {
    OrderedTable<int32_t, std::string> table;
    for (int32_t k = 1; k <= 10; ++k) table.Set(k, std::string("d").append(std::to_string(k)));
    table.Set(1500, "late");          // far beyond the entry count: hashed
    table.Set(900000, "hash-like");   // small for an id, large for an index
    table.Set(-5, "negative");
    table.Set(INT32_MAX, "max");
    for (int32_t k = 11; k <= 1400; ++k) table.Set(k, "d");
    table.Set(1600, "dense again");   // the dense index now reaches past 1500

    EXPECT_EQ(*table.Find(1500), "late");
    EXPECT_EQ(*table.Find(900000), "hash-like");
    EXPECT_EQ(*table.Find(-5), "negative");
    EXPECT_EQ(*table.Find(INT32_MAX), "max");
    EXPECT_EQ(*table.Find(1600), "dense again");
    EXPECT_EQ(*table.Find(7), "d7");
    for (int32_t missing : {0, 1401, 1599, 1601, 899999, -6, INT32_MIN}) EXPECT_EQ(table.Find(missing), nullptr) << missing;

    EXPECT_FALSE(table.TryAdd(1500, "again"));
    table.Set(1500, "replaced");
    EXPECT_EQ(*table.Find(1500), "replaced");
    ASSERT_EQ(table.size(), 1405u);
    auto it = table.begin();
    std::advance(it, 10);
    EXPECT_EQ(it->first, 1500);  // a replaced entry keeps its place
    EXPECT_EQ(it->second, "replaced");
}
