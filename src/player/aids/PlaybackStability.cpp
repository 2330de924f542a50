/*
 * Decides from successive observations when a stall has lasted long enough to act on. Progress
 * arms it through `played`, waitingSince times the stall, and an action disarms it until progress
 * returns.
 */
#include "player/aids/PlaybackStability.hpp"

#include <cmath>

namespace aurelune {

std::optional<PlaybackStability::Action> PlaybackStability::evaluate(double now, bool eligible,
                                                                     bool stalled,
                                                                     bool progressing,
                                                                     bool buffering) {
    if (!std::isfinite(now)) {
        return std::nullopt;
    }
    if (!eligible) {
        waitingSince.reset();
        played = false;
        return std::nullopt;
    }
    // Progress leaves `attempts` alone, so the limit spans separate stalls.
    if (progressing) {
        waitingSince.reset();
        played = true;
        return std::nullopt;
    }
    if (!stalled || !played || blocked) {
        waitingSince.reset();
        return std::nullopt;
    }
    if (!waitingSince) {
        waitingSince = now;
    }
    // A stall starting at 100 acts at 106; another starting at 108 must wait until 121. The
    // infinite initial lastAttempt lets the first action pass the spacing test.
    if (now - *waitingSince < kStallSeconds || now - lastAttempt < kActionSpacingSeconds) {
        return std::nullopt;
    }
    waitingSince.reset();
    played = false;
    lastAttempt = now;
    if (attempts >= 2) {
        blocked = true;
        return Action::GiveUp;
    }
    ++attempts;
    if (attempts == 2 && buffering) {
        reinforced = true;
        return Action::Reinforce;
    }
    return Action::Reconnect;
}

} // namespace aurelune
