/*
 * Pins the exact text serialiseResult gives for a nested value, and that it gives no text at all
 * for a value JSON cannot express.
 */
#include "checks/ResultJson.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace aurelune {
namespace {

TEST(ResultJsonTest, PrettyPrintsWithSortedKeys) {
    json::Value result;
    result["success"] = true;
    // Both levels are filled in reverse alphabetical order, so the expected text matches only if
    // keys are sorted at each depth.
    result["checks"]["seek"] = false;
    result["checks"]["advancing"] = true;
    EXPECT_EQ(serialiseResult(result),
              "{\n  \"checks\": {\n    \"advancing\": true,\n    \"seek\": false\n  },\n"
              "  \"success\": true\n}");
}

TEST(ResultJsonTest, FailsOnWhatJsonCannotHold) {
    struct Case {
        const char* name;
        json::Value value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // JSON has no literal for NaN or infinity, and one bad value deep in an array must fail the
    // whole result.
    const Case cases[] = {
        {"not a number at the top", json::Value{{"position", nan}}},
        {"infinity deep inside", json::Value{{"cases", {json::Value{{"seconds", -infinity}}}}}},
        {"text that is not UTF-8", json::Value{{"error", std::string("\xff\xfe")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serialiseResult(c.value), std::nullopt);
    }
}

} // namespace
} // namespace aurelune
