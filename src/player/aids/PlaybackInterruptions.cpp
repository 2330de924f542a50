/*
 * Keeps at most one interruption open, from `began`, and adds its length to completedSeconds when
 * it closes. Callers pass the uptime in.
 */
#include "player/aids/PlaybackInterruptions.hpp"

#include <algorithm>

namespace aurelune {

void PlaybackInterruptions::update(bool buffering, bool showing, double now) {
    if (showing && !buffering) {
        hasPlayed = true;
        closeOpen(now);
    } else if (buffering && hasPlayed) {
        open(now);
    } else {
        // Also reached while buffering before the first picture, so a slow opening is not counted.
        closeOpen(now);
    }
}

void PlaybackInterruptions::open(double now) {
    if (hasPlayed && !began) {
        ++count;
        began = now;
    }
}

void PlaybackInterruptions::closeOpen(double now) {
    if (began) {
        // A clock reading earlier than `began` adds zero, never a negative length.
        completedSeconds += std::max(0.0, now - *began);
        began.reset();
    }
}

void PlaybackInterruptions::close(double now) {
    closeOpen(now);
    hasPlayed = false;
}

double PlaybackInterruptions::totalSeconds(double now) const {
    return completedSeconds + (began ? std::max(0.0, now - *began) : 0.0);
}

} // namespace aurelune
