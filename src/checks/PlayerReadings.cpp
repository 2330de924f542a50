/*
 * Turns a player that may be null into plain values, so that the checks can compare readings
 * without a null test of their own. Nothing is stored: each call asks the player again, and the
 * test for showing pictures builds on the picture count.
 */
#include "checks/PlayerReadings.hpp"

namespace aurelune {

std::uint64_t picturesCount(const MediaPlayer* player) {
    return player && player->hasMedia() ? player->statistics().displayedPictures : 0;
}

std::string playerStateName(const MediaPlayer* player) {
    // A null player is read as Idle. There is no default case, so a state added to the enumeration
    // would come out as the final "Idle" until it gets its own name.
    switch (player ? player->state() : PlayerState::Idle) {
    case PlayerState::Idle:
        return "Idle";
    case PlayerState::Opening:
        return "Opening";
    case PlayerState::Buffering:
        return "Buffering";
    case PlayerState::Playing:
        return "Playing";
    case PlayerState::Paused:
        return "Paused";
    case PlayerState::Ended:
        return "Ended";
    case PlayerState::Stopped:
        return "Stopped";
    case PlayerState::Failed:
        return "Failed";
    }
    return "Idle";
}

bool livePicturesShowing(const MediaPlayer* player) {
    return player && player->hasVideoOutput() && player->hasMedia() &&
           picturesCount(player) >= 6 && player->isPlaying();
}

std::size_t audioTrackCount(const MediaPlayer* player) {
    return player ? player->audioTrackNames().size() : 0;
}

} // namespace aurelune
