// The judge that the other tests and the fuzzing harnesses trust to find
// repeated member names and broken JSON: it must catch both, and must not
// mistake a name used again in another object for a repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonChecks.h"

using X12ToolsTesting::JsonProblem;

TEST(JsonChecks, FindsRepeatedNamesOnlyWithinOneObject) {
    struct Case {
        const char* json;
        bool sound;
    };
    const std::vector<Case> cases = {
        {R"([{"ISA":{"a":"1"},"Groups":[]}])", true},
        {R"({"a":{"x":1},"b":{"x":1}})", true},                 // one name in sibling objects
        {R"({"x":{"x":{"x":[{"x":1},{"x":2}]}}})", true},        // one name at every depth
        {R"([{"TA1":{}},{"TA1":{}}])", true},                   // one name in two array elements
        {R"({"ISA":{},"TA1":{},"Groups":[],"TA1":{}})", false},  // the disordered-envelope repeat
        {R"({"a":{"x":1,"y":2,"x":3}})", false},
        {R"([{"a":1},{"b":{"c":[{"d":1,"d":1}]}}])", false},
        {R"({"a":1,"\u0061":2})", false},                       // equal once the escape is decoded
        {R"({"a":{"b":1},"b":1})", true},                       // the inner name does not leak out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(!JsonProblem(c.json).has_value(), c.sound) << JsonProblem(c.json).value_or("");
    }
}

TEST(JsonChecks, RefusesWhatIsNotOneWellFormedValue) {
    for (std::string json : {std::string(""), std::string("[{}"), std::string("[]]"), std::string("{} {}"),
                             std::string("{\"a\":\"\xFF\"}"), std::string("{\"a\":1,}"), std::string("[\"a\tb\"]")}) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(JsonProblem(json).has_value());
    }
    EXPECT_EQ(JsonProblem(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
}
