/*
 * Feeds byte counter readings to the rate window and checks both the rate returned and the samples
 * kept. A rate is the growth in bytes between the oldest and newest samples, times 8, over their
 * span in seconds and a million. The table covers short spans, counters or clocks that go back,
 * and trimming; the last test runs a steady stream through the window.
 */
#include "player/aids/PlaybackReadRate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace aurelune {
namespace {

using Sample = std::pair<double, std::uint64_t>;

// Samples are written as (time, bytes), the order the window stores them in, whereas record takes
// the bytes first.
struct RecordCase {
    const char* name;
    std::vector<Sample> before;  // recorded first
    Sample reading;               // (now, bytes)
    std::optional<double> rate;   // Mbit/s
    std::vector<Sample> after;    // the window left
};

TEST(PlaybackReadRateTest, Record) {
    // No comparison with NaN holds, so such a time has to be caught explicitly or it would slip
    // past the order checks.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RecordCase cases[] = {
        {"one sample gives none", {}, {10, 1000}, std::nullopt, {{10, 1000}}},
        {"a span under half a second gives none",
         {{10, 1000}},
         {10.4, 50'000},
         std::nullopt,
         {{10, 1000}, {10.4, 50'000}}},
        {"half a second is enough",
         {{10, 0}},
         {10.5, 125'000},
         2.0,  // 1 Mbit in 0.5 s
         {{10, 0}, {10.5, 125'000}}},
        {"time standing still empties the window",
         {{10, 1000}, {11, 2000}},
         {11, 3000},
         std::nullopt,
         {{11, 3000}}},
        {"time going back empties the window",
         {{10, 1000}, {11, 2000}},
         {9, 3000},
         std::nullopt,
         {{9, 3000}}},
        {"bytes going back empty the window",
         {{10, 1000}, {11, 2000}},
         {12, 500},
         std::nullopt,
         {{12, 500}}},
        {"a NaN time gives none and changes nothing",
         {{10, 1000}, {11, 2000}},
         {nan, 3000},
         std::nullopt,
         {{10, 1000}, {11, 2000}}},
        {"trimming keeps the newest sample at least 5 s old",
         {{0, 0}, {1, 100'000}, {2, 200'000}, {3, 300'000}},
         {7, 700'000},
         // Starts at 2 (5 s old); 1 is older than that and goes.
         500'000.0 * 8 / 5 / 1'000'000,
         {{2, 200'000}, {3, 300'000}, {7, 700'000}}},
        {"two samples are never trimmed",
         {{0, 0}},
         {60, 7'500'000},
         1.0,
         {{0, 0}, {60, 7'500'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackReadRate rate;
        // Answers to these are ignored; they serve to fill the window.
        for (const auto& [t, bytes] : c.before) {
            rate.record(bytes, t);
        }
        auto answer = rate.record(c.reading.second, c.reading.first);
        // Fatal, so that the dereference below is reached with a value present.
        ASSERT_EQ(answer.has_value(), c.rate.has_value());
        if (c.rate) {
            EXPECT_NEAR(*answer, *c.rate, 1e-9);
        }
        // Exact equality works as the samples are stored unrounded. It also shows that a reading
        // which restarts the window is kept as its first sample.
        EXPECT_EQ(rate.samples, c.after);
    }
}

// At second 20 the sample from second 15 is exactly 5 s old and stays, which leaves six: 15 to 20.
TEST(PlaybackReadRateTest, OneSecondCadenceGivesTheStreamRate) {
    // 3 Mbit/s: 375,000 bytes a second, read once a second for 20 s.
    PlaybackReadRate rate;
    std::optional<double> last;
    for (int second = 0; second <= 20; ++second) {
        last = rate.record(static_cast<std::uint64_t>(second) * 375'000, 100.0 + second);
        // A single reading has no span; from second 1 on, 375,000 × 8 over 1 s already gives 3
        // Mbit/s.
        if (second == 0) {
            EXPECT_FALSE(last);
        } else {
            ASSERT_TRUE(last);
            EXPECT_NEAR(*last, 3.0, 1e-9);
        }
    }
    // About six samples: the window never grows past five seconds and one.
    EXPECT_LE(rate.samples.size(), 7u);
    EXPECT_GE(rate.samples.back().first - rate.samples.front().first, 5.0);
}

} // namespace
} // namespace aurelune
