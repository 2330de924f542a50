#pragma once
// What the checks read of a player model's current media player, as pure
// functions of what the player reports. A missing player reads as one that
// shows and plays nothing.

#include "player/engine/MediaPlayer.hpp"

#include <cstdint>
#include <string>

namespace aurelune {

// The displayed-pictures counter of the player's media; 0 without media.
std::uint64_t picturesCount(const MediaPlayer* player);

// The name of the player's state as the app reads it ("Playing", "Ended"…).
std::string playerStateName(const MediaPlayer* player);

// Video output, media and pictures, playing: the live check's "pictures
// are showing" (at least 6 pictures, so a handful decoded on open is not
// enough).
bool livePicturesShowing(const MediaPlayer* player);

// The player's audio tracks (the list holds no "off" entry).
std::size_t audioTrackCount(const MediaPlayer* player);

} // namespace aurelune
