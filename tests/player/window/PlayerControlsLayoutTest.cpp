/*
 * Checks the row of controls and the slider maximum that layOutPlayerControls derives from a
 * PlayerControlsState. One set of builders makes the states, another writes out by hand the rows
 * expected for them, so that a table case pairs one state with one row. The comparison covers
 * order, enabled flag and text, and a control that cannot be used is expected in the row,
 * disabled, rather than left out. A second test takes a live state that also carries episodes and
 * looks up single controls with has() and item().
 */
#include "player/window/PlayerControlsLayout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using C = PlayerControl;

// Expected while zappingError is empty, both before and after zapping is possible; an error text
// takes its place in the row.
const std::string kLiveCaption = "\u2190 / \u2192 \u00b7 Balayer pour zapper";

// The defaults fit what film() builds: two audio tracks and no pause. `audio` changes the enabled
// flag alone, so the button keeps its place in the row.
std::vector<PlayerControlItem> filmRow(const std::string& time, bool audio = true,
                                       const char* playIcon = kPauseIcon) {
    return {{C::PlayPause, true, playIcon},
            {C::BackTen, true, "\u221210 s"},
            {C::ForwardTen, true, "+10 s"},
            {C::Time, true, time},
            {C::Spacer, true, ""},
            {C::Audio, audio, "Audio"},
            {C::Subtitles, true, "Sous-titres"},
            {C::FullScreen, true, kFullScreenIcon}};
}

std::vector<PlayerControlItem> liveRow(bool canZap, const std::string& caption) {
    return {{C::PlayPause, true, kPauseIcon},
            {C::LiveBadge, true, "EN DIRECT"},
            {C::PreviousChannel, canZap, "Cha\u00eene \u2212"},
            {C::NextChannel, canZap, "Cha\u00eene +"},
            {C::ZapCaption, true, caption},
            {C::Spacer, true, ""},
            {C::Audio, true, "Audio"},
            {C::Subtitles, true, "Sous-titres"},
            {C::FullScreen, true, kFullScreenIcon}};
}

std::vector<PlayerControlItem> episodeRow(bool previous, bool next) {
    auto row = filmRow("0:00:00 / 0:30:00");
    // Index 4 puts both buttons right after Time (index 3) and before Spacer. An item added to
    // filmRow ahead of Spacer shifts this place, so the two must change together.
    row.insert(row.begin() + 4, {{C::PreviousEpisode, previous, "Pr\u00e9c\u00e9dent"},
                                 {C::NextEpisode, next, "Suivant"}});
    return row;
}

PlayerControlsState film(double position, double duration) {
    PlayerControlsState state;
    state.kind = "film";
    state.position = position;
    state.duration = duration;
    state.audioTracks = 2;
    return state;
}

PlayerControlsState live(bool canZap, std::string zappingError = {}) {
    PlayerControlsState state;
    state.kind = "live";
    state.duration = 3600;  // a live stream may report a length: still no slider
    state.canZap = canZap;
    state.zappingError = std::move(zappingError);
    state.audioTracks = 1;
    return state;
}

// The index counts from zero: with three episodes, 0 has only a next one and 2 only a previous
// one. Without an index both buttons stay in the row, disabled.
PlayerControlsState episode(std::optional<std::size_t> index, std::size_t count = 3) {
    // 1800 s is what episodeRow spells as 0:30:00, so the two have to agree.
    auto state = film(0, 1800);
    state.kind = "serie";
    state.episodeCount = count;
    state.episodeIndex = index;
    return state;
}

TEST(PlayerControlsLayoutTest, RowAndSliderForEachKindOfItem) {
    struct Row {
        const char* name;
        PlayerControlsState state;
        // No value means that no slider is expected.
        std::optional<double> slider;
        std::vector<PlayerControlItem> row;
    };
    auto paused = film(0, 60);
    paused.paused = true;
    auto noTracks = film(0, 60);
    noTracks.audioTracks = 0;
    auto replay = film(630, 3600);
    replay.kind = "replay";
    auto download = film(10, 100);
    download.kind = "download";
    auto unknownLength = film(0, std::numeric_limits<double>::quiet_NaN());

    // The slider ends at the duration but not below 1: 5400 gives 5400 and 0.4 gives 1.0, while 0
    // and NaN give no slider at all. Times drop the fraction, so 725.4 s is 12 x 60 + 5 and reads
    // 0:12:05.
    const Row rows[] = {
        {"film of 5400 s at 725.4", film(725.4, 5400), 5400, filmRow("0:12:05 / 1:30:00")},
        {"film whose duration is still 0", film(0, 0), std::nullopt,
         filmRow("0:00:00 / 0:00:00")},
        {"duration that is not a number", unknownLength, std::nullopt,
         filmRow("0:00:00 / 0:00:00")},
        {"duration below one second", film(0, 0.4), 1.0, filmRow("0:00:00 / 0:00:00")},
        {"paused shows the play symbol", paused, 60,
         filmRow("0:00:00 / 0:01:00", true, kPlayIcon)},
        {"no audio tracks yet", noTracks, 60, filmRow("0:00:00 / 0:01:00", false)},
        {"replay", replay, 3600, filmRow("0:10:30 / 1:00:00")},
        {"download", download, 100, filmRow("0:00:10 / 0:01:40")},
        {"live before the zapping list", live(false), std::nullopt, liveRow(false, kLiveCaption)},
        {"live with the zapping list", live(true), std::nullopt, liveRow(true, kLiveCaption)},
        {"live whose list failed", live(false, "Liste des cha\u00eenes indisponible"),
         std::nullopt, liveRow(false, "Liste des cha\u00eenes indisponible")},
        {"first episode", episode(0), 1800, episodeRow(false, true)},
        {"middle episode", episode(1), 1800, episodeRow(true, true)},
        {"last episode", episode(2), 1800, episodeRow(true, false)},
        {"only episode", episode(0, 1), 1800, episodeRow(false, false)},
        {"episode not in the list", episode(std::nullopt), 1800, episodeRow(false, false)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto layout = layOutPlayerControls(row.state);
        EXPECT_EQ(layout.sliderMaximum, row.slider);
        // Stops here on a length mismatch, since the loop below indexes both rows.
        ASSERT_EQ(layout.row.size(), row.row.size());
        for (std::size_t i = 0; i < row.row.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(layout.row[i].control, row.row[i].control);
            EXPECT_EQ(layout.row[i].enabled, row.row[i].enabled);
            EXPECT_EQ(layout.row[i].text, row.row[i].text);
        }
    }
}

TEST(PlayerControlsLayoutTest, LiveEpisodesStillOfferPreviousAndNext) {
    // A live request that carries episodes keeps the episode buttons after
    // the channel controls.
    auto state = live(true);
    state.episodeCount = 2;
    // Index 1 of two episodes is the last one, hence Previous enabled and Next disabled.
    state.episodeIndex = 1;
    auto layout = layOutPlayerControls(state);
    ASSERT_TRUE(layout.has(C::PreviousEpisode));
    EXPECT_TRUE(layout.item(C::PreviousEpisode).enabled);
    EXPECT_FALSE(layout.item(C::NextEpisode).enabled);
    EXPECT_FALSE(layout.has(C::Time));
}

} // namespace
} // namespace aurelune
