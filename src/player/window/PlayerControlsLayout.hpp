#pragma once
// What the player's bottom bar holds for one state of the model: whether the
// position slider shows and over which range, and the control row's items in
// order with their texts and whether they can be used. A pure function, so
// that every kind of item can be checked without a window.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

enum class PlayerControl {
    PlayPause,
    BackTen,
    ForwardTen,
    Time,
    LiveBadge,
    PreviousChannel,
    NextChannel,
    ZapCaption,
    PreviousEpisode,
    NextEpisode,
    Spacer,
    Audio,
    Subtitles,
    FullScreen,
};

struct PlayerControlItem {
    PlayerControl control;
    bool enabled = true;
    // The label, the icon name of an icon button, or the shown text.
    std::string text;

    bool operator==(const PlayerControlItem&) const = default;
};

struct PlayerControlsState {
    std::string kind;
    double position = 0;  // the thumb's position while the slider is held
    double duration = 0;
    bool paused = false;
    std::size_t episodeCount = 0;
    std::optional<std::size_t> episodeIndex;
    bool canZap = false;
    std::string zappingError;
    std::size_t audioTracks = 0;
};

struct PlayerControlsLayout {
    // The slider's upper bound (its lower bound is 0); absent: no slider.
    std::optional<double> sliderMaximum;
    std::vector<PlayerControlItem> row;

    bool has(PlayerControl control) const;
    // The item of that control; throws std::out_of_range when absent.
    const PlayerControlItem& item(PlayerControl control) const;
};

PlayerControlsLayout layOutPlayerControls(const PlayerControlsState& state);

// Icon names of the icon buttons.
inline constexpr const char* kPlayIcon = "media-playback-start-symbolic";
inline constexpr const char* kPauseIcon = "media-playback-pause-symbolic";
inline constexpr const char* kFullScreenIcon = "view-fullscreen-symbolic";

} // namespace aurelune
