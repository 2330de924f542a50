/*
 * Carries the chosen tracks, volume and mute state from one fake player to another and checks what
 * the second ends up with. Capturing reads the old player into a value of its own, and applying
 * that value writes to a new player whose track lists may differ. Tracks are found again by name
 * plus their place among tracks of the same name, because a plain index may point to another track
 * on the new player.
 */
#include "player/model/PlaybackTrackRestore.hpp"

#include "support/FakeMediaPlayer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;

// The expected indexes refer to the lists of the new player. In the row with fewer tracks, the
// second "Français" was chosen but only one is left, so its index in the new list, 1, is expected.
struct RestoreCase {
    const char* name;
    std::vector<std::string> audioBefore;
    std::optional<std::size_t> audioChosen;
    std::vector<std::string> subtitlesBefore;
    std::optional<std::size_t> subtitleChosen;
    // The new player's lists and what it selects by itself.
    std::vector<std::string> audioAfter;
    std::vector<std::string> subtitlesAfter;
    std::optional<std::size_t> expectedAudio;
    std::optional<std::size_t> expectedSubtitle;
};

TEST(PlaybackTrackRestoreTest, TheSameTracksComeBackOnANewPlayer) {
    const RestoreCase cases[] = {
        {"unique names", {"VF", "VO"}, 1, {"Français", "English"}, 1, {"VF", "VO"},
         {"Français", "English"}, 1, 1},
        {"the second of two tracks sharing a name", {"Français", "Français"}, 1, {"Français"}, 0,
         {"Français", "Français"}, {"Français"}, 1, 0},
        {"the first of them", {"Français", "Français"}, 0, {}, std::nullopt,
         {"Français", "Français"}, {}, 0, std::nullopt},
        {"fewer tracks of that name: the first", {"Français", "Français"}, 1, {}, std::nullopt,
         {"English", "Français"}, {}, 1, std::nullopt},
        {"a name the new player lacks is left alone", {"VF", "VO"}, 1, {"Français"}, 0,
         {"Deutsch"}, {"English"}, 0, 0},
        {"no subtitle chosen turns subtitles off", {"VF"}, 0, {"Français"}, std::nullopt,
         {"VF"}, {"Français"}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMediaPlayer before;
        before.audioNames = c.audioBefore;
        before.audioSelected = c.audioChosen;
        before.subtitleNames = c.subtitlesBefore;
        before.subtitleSelected = c.subtitleChosen;
        // Neither value is what an untouched fake player reports (100 and not muted), so both
        // checks below prove that something was carried over.
        before.currentVolume = 40;
        before.isMuted = true;
        auto tracks = PlaybackTrackRestore::capture(before);

        FakeMediaPlayer after;
        after.audioNames = c.audioAfter;
        after.subtitleNames = c.subtitlesAfter;
        // Starting both selections at 0 separates two outcomes: a name that isn't found leaves 0
        // in place, while no chosen subtitle must clear the selection.
        after.audioSelected = 0;     // the engine's own first choice
        after.subtitleSelected = 0;  // as if it had turned one on
        tracks.apply(after);
        EXPECT_EQ(after.currentVolume, 40);
        EXPECT_TRUE(after.isMuted);
        EXPECT_EQ(after.audioSelected, c.expectedAudio);
        EXPECT_EQ(after.subtitleSelected, c.expectedSubtitle);
    }
}

TEST(PlaybackTrackRestoreTest, CaptureReadsWhatIsSelected) {
    FakeMediaPlayer player;
    player.audioNames = {"Français", "Français"};
    player.audioSelected = 1;
    player.subtitleNames = {"Français"};
    auto tracks = PlaybackTrackRestore::capture(player);
    EXPECT_EQ(tracks.audio, "Français");
    // Occurrences count from zero: one track of the same name comes before the chosen one, hence
    // 1.
    EXPECT_EQ(tracks.audioOccurrence, 1u);
    EXPECT_FALSE(tracks.text) << "no subtitle selected: off";
    EXPECT_EQ(tracks.volume, 100);
    EXPECT_FALSE(tracks.muted);
}

} // namespace
} // namespace aurelune
