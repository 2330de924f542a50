#pragma once
// The position shown for a replay. The engine's own time of a replay stream
// jumps (each reopen starts a new stream, segments have discontinuities), so
// the shown position follows the wall clock, at most 0.75 s per step while
// pictures advance, and catches up with the engine only when the engine is
// slightly ahead. A jump of the engine's time shifts only the correction.
//
// Between jumps the engine's time is the picture's: the position may run
// ahead of it by at most one step, so that steps where the wall clock led
// and steps where the engine led do not add up to a position that runs
// faster than both. A small step back of the engine's time is no jump: the
// position holds until the engine is back with it.

#include <optional>

namespace aurelune {

struct ReplayClock {
    double position = 0;
    std::optional<double> correction; // engine time minus position at the last step
    // How far position is ahead of the engine's time since the last jump.
    double lead = 0;

    // Position = start within 0 ... max(duration, 0); no correction.
    void reset(double start, double duration);

    // One step; returns the new position.
    double advance(bool advanced, bool playing, double time, double duration, double elapsed);

    bool operator==(const ReplayClock&) const = default;
};

} // namespace aurelune
