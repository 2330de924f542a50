#pragma once
// When a stalled stream should be reopened: after 6 s of a stall that
// follows progress, and at least 15 s after the previous action. An item
// gets at most three actions: a reconnect, then a reinforce (when the
// second stall is a buffering one) or a second reconnect, then a give-up.

#include <limits>
#include <optional>

namespace aurelune {

struct PlaybackStability {
    enum class Action { Reconnect, Reinforce, GiveUp };

    static constexpr double kStallSeconds = 6;
    static constexpr double kActionSpacingSeconds = 15;

    int attempts = 0;
    bool reinforced = false;
    // Gave up: silent until the state is replaced.
    bool blocked = false;
    // Uptime at which the current stall began.
    std::optional<double> waitingSince;
    // Playback progressed since the last action, reopen or ineligible
    // moment; only then can a stall count.
    bool played = false;
    double lastAttempt = -std::numeric_limits<double>::infinity();

    // One observation at uptime `now`; a non-finite now changes nothing.
    std::optional<Action> evaluate(double now, bool eligible, bool stalled, bool progressing,
                                   bool buffering);
};

} // namespace aurelune
