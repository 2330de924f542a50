/*
 * Checks formatTime against a table: unpadded hours, two-digit minutes and seconds, fractions cut
 * off, and zero for negative or non-finite input.
 */
#include "player/window/TimeFormat.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace aurelune {
namespace {

TEST(TimeFormatTest, ShowsHoursMinutesAndSeconds) {
    struct Row {
        const char* name;
        double seconds;
        std::string expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last row expects the largest signed 64-bit count, 9223372036854775807 s, in place of
    // 1e19: 2562047788015215 hours leave 1807 s, which is 30:07.
    const Row rows[] = {
        {"zero", 0, "0:00:00"},
        {"fraction dropped", 59.9, "0:00:59"},
        {"an hour and more", 3725, "1:02:05"},
        {"ten hours", 36000, "10:00:00"},
        {"a film at 725.4", 725.4, "0:12:05"},
        {"just under a hundred hours", 359999.99, "99:59:59"},
        {"a hundred hours", 360000, "100:00:00"},
        {"negative", -5, "0:00:00"},
        {"negative fraction", -0.5, "0:00:00"},
        {"not a number", nan, "0:00:00"},
        {"infinite", inf, "0:00:00"},
        {"minus infinite", -inf, "0:00:00"},
        {"beyond 64 bits", 1e19, "2562047788015215:30:07"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatTime(row.seconds), row.expected);
    }
}

} // namespace
} // namespace aurelune
