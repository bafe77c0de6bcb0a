#include <gtest/gtest.h>

#include <cstdint>

#include "text/Words.h"

using namespace Rov::Uridodu;

// The word scans take the lowest flagged byte for the first match and mask
// the low bytes to keep the first ones: on every machine, byte i of a load
// must be the byte at address i.
TEST(Words, LoadsPutTheFirstByteLowestOnEveryMachine) {
    const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
    EXPECT_EQ(Words::Load64(bytes), 0x0807060504030201u);
    EXPECT_EQ(Words::Load64(bytes + 1), 0x0908070605040302u);
    EXPECT_EQ(Words::Load32(bytes), 0x04030201u);
    EXPECT_EQ(Words::Load32(bytes + 5), 0x09080706u);
    for (std::size_t n = 0; n <= 8; ++n) {
        const uint64_t low = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
        EXPECT_EQ(Words::LoadPrefix64(bytes, n), Words::Load64(bytes) & low) << n;
    }
}
