/*
 * Tests for a real start of playback, from the strongest evidence to the weakest.
 */
#include "player/model/VideoOutputStarted.hpp"

#include <cmath>

namespace aurelune {

bool videoOutputStarted(bool hasVideoOutput, std::uint64_t displayedPictures, bool isFilmOrEpisode,
                        bool isPlaying, bool timeAdvancing, double width, double height) {
    if (!hasVideoOutput) {
        return false;
    }
    if (displayedPictures != 0) {
        return true;
    }
    // An infinite size passes the > 0 tests, so isfinite is needed to refuse it.
    return isFilmOrEpisode && isPlaying && timeAdvancing && std::isfinite(width) && width > 0 &&
           std::isfinite(height) && height > 0;
}

} // namespace aurelune
