#pragma once
// The least a libVLC program does to get pictures into memory: the reference
// the app's own player is measured against.

#include <vlc/vlc.h>

#include <string>

namespace aurelune::bench {

// An instance with the engine arguments of the app's own player, so that
// both sides of a comparison decode alike; null when libVLC does not start.
libvlc_instance_t* newBareInstance();

// Seconds from play to the first picture handed to the display callback of a
// new player on this instance, or -1 when none comes within 20 s.
double bareLibvlcFirstPicture(libvlc_instance_t* instance, const std::string& uri);

} // namespace aurelune::bench
