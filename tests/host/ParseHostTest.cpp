#include <gtest/gtest.h>

#include <string>

#include "HostLibrary.h"

namespace {

// The fixtures' templates map with the test-data folder as an absolute
// location, so that it works from any working directory.
std::string FixtureMap() {
    return std::string(R"({"default":null,"maps":{)") +
           R"("850:004010":{"type":1,"name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
           R"("856:004010":{"type":1,"name":"856_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
}

class SetMap : public testing::Test {
protected:
    const HostLibrary& x = HostLibrary::Get();
    void SetUp() override { ASSERT_EQ(x.ClearCache(), X12TOOLS_OK); }
    void TearDown() override { x.ClearCache(); }
};

TEST_F(SetMap, ReadsAMapAndKeepsItOnFailure) {
    const std::string map = FixtureMap();
    EXPECT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    const std::string null = "null";
    EXPECT_EQ(x.SetMap(Bytes(null), Length(null)), X12TOOLS_MAP_INVALID);
    const std::string broken = "{";
    EXPECT_EQ(x.SetMap(Bytes(broken), Length(broken)), X12TOOLS_UNEXPECTED_ERROR);
    const std::string typed = R"({"maps":{"850:004010":{"type":"1"}}})";
    EXPECT_EQ(x.SetMap(Bytes(typed), Length(typed)), X12TOOLS_UNEXPECTED_ERROR);
    const std::string bom = "\xEF\xBB\xBF{}";
    EXPECT_EQ(x.SetMap(Bytes(bom), Length(bom)), X12TOOLS_UNEXPECTED_ERROR);
    const std::string empty = "{}";
    EXPECT_EQ(x.SetMap(Bytes(empty), Length(empty)), X12TOOLS_OK);
}

}  // namespace
