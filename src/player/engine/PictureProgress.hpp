#pragma once
// Whether playback moved on between two readings of a player's picture
// counters. The frame sink counts only pictures that differ from the one
// shown, so an unchanging picture below 20 fps (a slate, a still scene)
// leaves the displayed count standing while the video plays. The decoded
// count grows then; it stands still when the stream starves or the player
// pauses, so a real stall still reads as one.

#include "player/engine/MediaPlayer.hpp"

#include <cstdint>

namespace aurelune {

struct PictureCounts {
    std::uint64_t displayed = 0;
    std::uint64_t decoded = 0;

    static PictureCounts of(const MediaStatistics& statistics) {
        return {statistics.displayedPictures, statistics.decodedPictures};
    }
    // The player's counters now; zero for a player without media.
    static PictureCounts of(const MediaPlayer& player);

    bool operator==(const PictureCounts&) const = default;
};

// True when the displayed or the decoded count grew from `before` to `now`.
bool picturesAdvanced(const PictureCounts& before, const PictureCounts& now);

} // namespace aurelune
