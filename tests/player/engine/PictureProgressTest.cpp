#include "player/engine/PictureProgress.hpp"

#include "support/FakeMediaPlayer.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

struct AdvanceCase {
    const char* name;
    PictureCounts before;
    PictureCounts now;
    bool advanced;
};

TEST(PictureProgressTest, EitherCounterGrowing) {
    const AdvanceCase cases[] = {
        {"displayed grew", {10, 10}, {11, 10}, true},
        // A still picture: the sink skips repeats, decoding goes on.
        {"decoded grew while displayed stood", {10, 40}, {10, 45}, true},
        {"both grew", {10, 40}, {12, 44}, true},
        {"both stood", {10, 40}, {10, 40}, false},
        {"nothing yet", {}, {}, false},
        // A new player starts its counters afresh: going back is no progress.
        {"both went back", {10, 40}, {0, 0}, false},
        {"displayed back, decoded up", {10, 40}, {3, 41}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picturesAdvanced(c.before, c.now), c.advanced);
    }
}

TEST(PictureProgressTest, CountsOfAPlayerWithoutMediaAreZero) {
    testing::FakeMediaPlayer player;
    player.stats.displayedPictures = 7;
    player.stats.decodedPictures = 9;
    EXPECT_EQ(PictureCounts::of(player), PictureCounts{});
    player.setMedia("http://127.0.0.1:9/a.ts", {});
    EXPECT_EQ(PictureCounts::of(player), (PictureCounts{7, 9}));
}

} // namespace
} // namespace aurelune
