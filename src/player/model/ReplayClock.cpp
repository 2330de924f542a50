#include "player/model/ReplayClock.hpp"

#include <algorithm>
#include <cmath>

namespace aurelune {

namespace {
constexpr double maximumStep = 0.75;
// libVLC's time of a stream may step back a little while it plays on (a
// late picture, a clock resync): not a jump, so the position keeps its link
// to the engine's time (through `lead`) and holds.
constexpr double backwardJitter = 1.0;
}

void ReplayClock::reset(double start, double duration) {
    double upper = std::isnan(duration) ? 0.0 : std::max(duration, 0.0);
    position = std::isnan(start) ? 0.0 : std::clamp(start, 0.0, upper);
    correction.reset();
    lead = 0;
}

double ReplayClock::advance(bool advanced, bool playing, double time, double duration,
                            double elapsed) {
    if (!std::isfinite(time) || !std::isfinite(duration) || !(duration > 0)) {
        return position;
    }
    if (!std::isfinite(elapsed) || elapsed < 0 || !advanced) {
        return position;
    }
    if (correction && playing) {
        double step = std::min(elapsed, maximumStep);
        double candidate = std::min(position + step, duration);
        double target = time - *correction;
        bool withinTolerance = target >= position - backwardJitter && target <= duration &&
                               target - position <= std::max(1 + step, 2.0);
        if (withinTolerance) {
            // The engine's time since the last jump, without what the
            // position already ran ahead of it.
            const double engine = target - lead;
            // Held, never moved back, while the engine steps back.
            position = std::max(position, std::clamp(candidate, engine, engine + maximumStep));
            lead = position - engine;
        } else {
            position = candidate;
            lead = 0;
        }
    } else {
        lead = 0;
    }
    correction = time - position;
    return position;
}

} // namespace aurelune
