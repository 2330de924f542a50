/*
 * Snapshots a player's picture counters and compares two snapshots for growth.
 */
#include "player/engine/PictureProgress.hpp"

namespace aurelune {

PictureCounts PictureCounts::of(const MediaPlayer& player) {
    return player.hasMedia() ? of(player.statistics()) : PictureCounts{};
}

bool picturesAdvanced(const PictureCounts& before, const PictureCounts& now) {
    // A count that fell, as displayed does after setMedia, is not progress.
    return now.displayed > before.displayed || now.decoded > before.decoded;
}

} // namespace aurelune
