/*
 * Turns a player state into a description of the bar, without touching any widget. The kind of
 * media selects either seek controls with a time or live controls with channel buttons; episode
 * buttons follow when there are episodes, and the last four controls are always present. A control
 * absent from the row is meant to be hidden, while one that is present but disabled stays visible.
 */
#include "player/window/PlayerControlsLayout.hpp"

#include "player/window/TimeFormat.hpp"

#include <algorithm>
#include <stdexcept>

namespace aurelune {

bool PlayerControlsLayout::has(PlayerControl control) const {
    return std::any_of(row.begin(), row.end(),
                       [control](const PlayerControlItem& item) { return item.control == control; });
}

// Throws when the control is absent, so check has() first if it may be. The reference points into
// the row and lasts only while the row is unchanged.
const PlayerControlItem& PlayerControlsLayout::item(PlayerControl control) const {
    for (const auto& entry : row) {
        if (entry.control == control) {
            return entry;
        }
    }
    throw std::out_of_range("no such control in the row");
}

PlayerControlsLayout layOutPlayerControls(const PlayerControlsState& state) {
    PlayerControlsLayout layout;
    const bool live = state.kind == "live";
    // A negated test, so that a duration that is not a number shows no slider.
    if (!live && state.duration > 0) {
        // The maximum is at least 1: a duration of 0.4 gives 1.0, and 90 stays 90.
        layout.sliderMaximum = std::max(state.duration, 1.0);
    }

    auto& row = layout.row;
    row.push_back({PlayerControl::PlayPause, true, state.paused ? kPlayIcon : kPauseIcon});
    if (!live) {
        row.push_back({PlayerControl::BackTen, true, "\u221210 s"});
        row.push_back({PlayerControl::ForwardTen, true, "+10 s"});
        row.push_back({PlayerControl::Time, true,
                       formatTime(state.position) + " / " + formatTime(state.duration)});
    } else {
        row.push_back({PlayerControl::LiveBadge, true, "EN DIRECT"});
        row.push_back({PlayerControl::PreviousChannel, state.canZap, "Cha\u00eene \u2212"});
        row.push_back({PlayerControl::NextChannel, state.canZap, "Cha\u00eene +"});
        row.push_back({PlayerControl::ZapCaption, true,
                       state.zappingError.empty()
                           ? "\u2190 / \u2192 \u00b7 Balayer pour zapper"
                           : state.zappingError});
    }
    if (state.episodeCount > 0) {
        const auto index = state.episodeIndex;
        // With three episodes, index 0 enables only the next button and index 2 only the previous
        // one, since 2 + 1 is not below 3. Without an index both are shown disabled.
        row.push_back({PlayerControl::PreviousEpisode, index && *index >= 1, "Pr\u00e9c\u00e9dent"});
        row.push_back(
            {PlayerControl::NextEpisode, index && *index + 1 < state.episodeCount, "Suivant"});
    }
    row.push_back({PlayerControl::Spacer, true, ""});
    row.push_back({PlayerControl::Audio, state.audioTracks > 0, "Audio"});
    row.push_back({PlayerControl::Subtitles, true, "Sous-titres"});
    row.push_back({PlayerControl::FullScreen, true, kFullScreenIcon});
    return layout;
}

} // namespace aurelune
