#pragma once
// Playback times as the player shows them: "H:MM:SS", hours with as many
// digits as needed. Written without the C locale, so a French session shows
// the same digits.

#include <string>

namespace aurelune {

// Whole seconds toward zero; negative values read 0:00:00, and so do values
// that are not finite (an unknown duration). Values beyond a 64-bit count of
// seconds are shown at that limit.
std::string formatTime(double seconds);

} // namespace aurelune
