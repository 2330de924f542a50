#pragma once
// Hands work from a library thread to the GLib main context, where it runs
// once, later. The work must hold whatever it touches weakly.

#include <functional>

namespace aurelune {

void postToMainContext(std::function<void()> work);

} // namespace aurelune
