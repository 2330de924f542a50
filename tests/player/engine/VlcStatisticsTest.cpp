/*
 * Checks that VlcStatistics turns signed 32-bit counter readings, which wrap, into growing 64-bit
 * totals. One test feeds a series of readings to all four counters at once and looks at the last
 * total. The other gives each counter its own values and checks that reset() makes the next
 * reading count from zero. The object keeps the previous readings, so the order of add() calls
 * matters.
 */
#include "player/engine/VlcStatistics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace aurelune {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct WideningCase {
    std::string name;
    std::vector<std::int32_t> readings;  // successive raw values of one counter
    std::uint64_t expected;
};

class VlcStatisticsWideningTest : public ::testing::TestWithParam<WideningCase> {};

// Trace of the single wrap: kMax gives 2^31 - 1, kMin adds 1, -1 adds 2^31 - 1, 0 adds 1 and
// completes 2^32, then 100 is added on top.
TEST_P(VlcStatisticsWideningTest, AddsEachChangeModulo2To32) {
    const auto& c = GetParam();
    VlcStatistics statistics;
    MediaStatistics last;
    for (auto value : c.readings) {
        last = statistics.add({value, value, value, value});
    }
    EXPECT_EQ(last.inputBytes, c.expected);
    EXPECT_EQ(last.demuxBytes, c.expected);
    EXPECT_EQ(last.decodedPictures, c.expected);
    EXPECT_EQ(last.lostPictures, c.expected);
    // The four readings carry no count of late pictures, so the field stays empty rather than
    // claiming zero.
    EXPECT_FALSE(last.latePictures.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    , VlcStatisticsWideningTest,
    ::testing::Values(
        WideningCase{"FirstReadingCountsFromZero", {1000}, 1000},
        WideningCase{"GrowsWithTheCounter", {10, 250, 4000}, 4000},
        WideningCase{"UnchangedReadingsAddNothing", {77, 77, 77}, 77},
        // The signed counter passes 2^31 and reads negative.
        WideningCase{"PastTheSignedMaximum", {kMax - 5, kMin + 4}, std::uint64_t(kMax) + 5},
        // A full turn of the 32-bit counter: 2^32 + 100 bytes in all.
        WideningCase{"WrapsAround2To32", {kMax, kMin, -1, 0, 100}, (std::uint64_t(1) << 32) + 100},
        WideningCase{"TwoTurns",
                     {kMax, -1, 0, kMax, -1, 0, 5},
                     (std::uint64_t(2) << 32) + 5}),
    [](const auto& row) { return row.param.name; });

TEST(VlcStatisticsTest, CountersAreWidenedSeparatelyAndResetForANewMedia) {
    VlcStatistics statistics;
    statistics.add({100, 200, 3, 0});
    // The reading -1 has the bit pattern 0xFFFFFFFF, so after 100 the total becomes 4294967295,
    // while the other three counters just grow.
    auto s = statistics.add({-1, 400, 5, 1});
    EXPECT_EQ(s.inputBytes, 0xFFFFFFFFu);
    EXPECT_EQ(s.demuxBytes, 400u);
    EXPECT_EQ(s.decodedPictures, 5u);
    EXPECT_EQ(s.lostPictures, 1u);

    statistics.reset();
    s = statistics.add({10, 20, 1, 0});
    EXPECT_EQ(s.inputBytes, 10u);
    EXPECT_EQ(s.demuxBytes, 20u);
}

} // namespace
} // namespace aurelune
