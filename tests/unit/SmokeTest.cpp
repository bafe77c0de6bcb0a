/*
 * Checks that ParserException takes the index first, then the code.
 */
#include <gtest/gtest.h>
#include "x12/ParserException.h"

TEST(ParserException, KeepsIndexAndCode) {
    Rov::Uridodu::ParserException e(3, 101);
    EXPECT_EQ(e.Index, 3);
    EXPECT_EQ(e.Code, 101);
}
