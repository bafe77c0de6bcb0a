#pragma once
// The fixture templates map (850 and 856 of version 004010, the 999 and 997
// acknowledgments) with the test-data folder as an absolute location, so
// that it works from any working directory. It names no web-service key, so
// nothing that uses it reaches for the network.
#include <string>

inline std::string FixtureMap() {
    return std::string(R"({"maps":{)") +
           R"("850:004010":{"type":1,"name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
           R"("856:004010":{"type":1,"name":"856_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
           R"("999:005010X231A1":{"type":1,"name":"999_005010X231A1.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
           R"("997:004010":{"type":1,"name":"997_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
}
