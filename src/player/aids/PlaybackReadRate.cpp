#include "player/aids/PlaybackReadRate.hpp"

#include <cmath>

namespace aurelune {

std::optional<double> PlaybackReadRate::record(std::uint64_t bytes, double now) {
    if (!std::isfinite(now)) {
        return std::nullopt;
    }
    if (!samples.empty() && (samples.back().first >= now || bytes < samples.back().second)) {
        samples.clear();
    }
    samples.emplace_back(now, bytes);
    // Keep the newest sample that is at least a window old as the start.
    while (samples.size() > 2 && samples[1].first <= now - kWindowSeconds) {
        samples.erase(samples.begin());
    }
    const double span = now - samples.front().first;
    if (span < kMinimumSpanSeconds) {
        return std::nullopt;
    }
    const auto received = static_cast<double>(bytes - samples.front().second);
    return received * 8 / span / 1'000'000;
}

} // namespace aurelune
