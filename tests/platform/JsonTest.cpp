/*
 * Pins the contract of the typed JSON readers: a value of the wrong type gives an empty result,
 * neither a conversion nor an exception, and a syntax error is reported the same way.
 */
#include "platform/Json.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

TEST(JsonTest, ReadersAreStrictAboutTypes) {
    auto obj = json::Value::parse(R"({"s":"x","n":2.5,"i":3,"f":4.0,"b":true,"o":{},"a":[],
        "m":{"k":"v"},"bad":{"k":1},"big":1e30})");
    EXPECT_EQ(json::stringAt(obj, "s"), "x");
    EXPECT_FALSE(json::stringAt(obj, "n"));
    EXPECT_EQ(json::numberAt(obj, "i"), 3.0);
    EXPECT_FALSE(json::numberAt(obj, "s"));
    EXPECT_EQ(json::integerAt(obj, "i"), 3);
    EXPECT_EQ(json::integerAt(obj, "f"), 4);
    EXPECT_FALSE(json::integerAt(obj, "n"));
    // 1e30 is a whole number like 4.0, but lies far beyond the 64-bit range of about 9.2e18.
    EXPECT_FALSE(json::integerAt(obj, "big"));
    EXPECT_FALSE(json::integerAt(obj, "b"));
    EXPECT_EQ(json::boolAt(obj, "b"), true);
    EXPECT_FALSE(json::boolAt(obj, "i"));
    EXPECT_TRUE(json::objectAt(obj, "o"));
    EXPECT_FALSE(json::objectAt(obj, "a"));
    EXPECT_TRUE(json::arrayAt(obj, "a"));
    EXPECT_EQ(json::stringMapAt(obj, "m")->at("k"), "v");
    // One value that is not a string rejects the whole map.
    EXPECT_FALSE(json::stringMapAt(obj, "bad"));
    EXPECT_FALSE(json::stringAt(json::Value::array(), "s"));
}

TEST(JsonTest, ParseReportsSyntaxErrorsWithoutThrowing) {
    EXPECT_FALSE(json::parse("{"));
    EXPECT_FALSE(json::parse(""));
    EXPECT_TRUE(json::parse(R"({"a":1})"));
}

} // namespace
} // namespace aurelune
