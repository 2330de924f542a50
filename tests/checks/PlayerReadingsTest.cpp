/*
 * Checks two readings taken from a media player, whether live pictures show and how many there
 * were, by changing one condition of a fake player at a time.
 */
#include "checks/PlayerReadings.hpp"
#include "support/FakeMediaPlayer.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;

TEST(PlayerReadingsTest, PicturesShowOnALiveChannelFromTheSixthPlayingPicture) {
    struct Row {
        const char* name;
        bool output;
        bool media;
        std::uint64_t pictures;
        bool playing;
        bool showing;
    };
    const Row rows[] = {
        {"six pictures, playing", true, true, 6, true, true},
        {"five pictures never count", true, true, 5, true, false},
        {"no output", false, true, 60, true, false},
        {"no media", true, false, 60, true, false},
        {"not playing", true, true, 60, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeMediaPlayer player;
        player.videoOutput = row.output;
        // Without media the fake still reports 60 displayed pictures, yet picturesCount must give
        // 0: a count left without a medium is ignored.
        if (row.media) {
            player.setMedia("http://a/1", {});
        }
        player.stats.displayedPictures = row.pictures;
        player.playing = row.playing;
        EXPECT_EQ(livePicturesShowing(&player), row.showing);
        EXPECT_EQ(picturesCount(&player), row.media ? row.pictures : 0u);
    }
    // Both readings accept a null player and answer false and 0.
    EXPECT_FALSE(livePicturesShowing(nullptr));
    EXPECT_EQ(picturesCount(nullptr), 0u);
}

} // namespace
} // namespace aurelune
