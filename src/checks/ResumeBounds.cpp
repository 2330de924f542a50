/*
 * Judges single readings of position and duration, in seconds, for the resume check, which polls
 * the position tests until they hold and reads the duration once per opening.
 */
#include "checks/ResumeBounds.hpp"

#include <cmath>

namespace aurelune::ResumeBounds {

bool resumedAt(double position, double start, bool loading) {
    // With a start of 100, 100 and 111.9 pass, while 99.9 and 112 fail.
    return !loading && position >= start && position < start + kResumeWindow;
}

bool fullDuration(double duration, double expected) {
    return std::abs(duration - expected) < 1;
}

bool atRealBeginning(double position) {
    return position < 1;
}

bool playingFromBeginning(double position, bool playing) {
    return position > 1 && position < 10 && playing;
}

bool seekedForward(double position) {
    return position >= kForwardTarget && position < kForwardTarget + kResumeWindow;
}

} // namespace aurelune::ResumeBounds
