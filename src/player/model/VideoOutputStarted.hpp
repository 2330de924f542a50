#pragma once
// Whether playback has really begun: a picture was displayed, or, for films
// and episodes whose engine shows pictures before counting them, the player
// plays with advancing time and a known picture size.

#include <cstdint>

namespace aurelune {

// timeAdvancing: 0 < previous time < current time, in seconds.
bool videoOutputStarted(bool hasVideoOutput, std::uint64_t displayedPictures, bool isFilmOrEpisode,
                        bool isPlaying, bool timeAdvancing, double width, double height);

} // namespace aurelune
