#pragma once
// The rate at which a player receives bytes, over a sliding window of about
// five seconds of cumulative byte counts.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace aurelune {

struct PlaybackReadRate {
    static constexpr double kWindowSeconds = 5;
    static constexpr double kMinimumSpanSeconds = 0.5;

    // (uptime in seconds, cumulative bytes), oldest first.
    std::vector<std::pair<double, std::uint64_t>> samples;

    // Adds a reading and answers megabits (10^6 bits) per second once the
    // samples span half a second. Time standing still or going back, or the
    // counter going back (a new media), starts the window afresh; a
    // non-finite time changes nothing.
    std::optional<double> record(std::uint64_t bytes, double now);
};

} // namespace aurelune
