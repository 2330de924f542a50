#pragma once
// What a new player must get back after a reopen: volume, mute and the
// chosen audio and subtitle tracks, kept by name since every player lists
// its tracks afresh. Tracks may share a name (two "Français" audio tracks):
// which of them was chosen is kept too, so the same one comes back.

#include "player/engine/MediaPlayer.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace aurelune {

struct PlaybackTrackRestore {
    int volume = 100;
    bool muted = false;
    std::optional<std::string> audio;  // none: the player's own choice stays
    std::optional<std::string> text;   // none: subtitles off
    // Among the tracks of that name, which one (0 for the first).
    std::size_t audioOccurrence = 0;
    std::size_t textOccurrence = 0;

    static PlaybackTrackRestore capture(const MediaPlayer& player);
    // A name the player lacks leaves that track alone; with fewer tracks of
    // the name than before, the first of them is chosen.
    void apply(MediaPlayer& player) const;

    bool operator==(const PlaybackTrackRestore&) const = default;
};

} // namespace aurelune
