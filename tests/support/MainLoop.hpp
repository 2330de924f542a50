#pragma once
// Runs the default GLib main context until a condition holds or a deadline
// passes; tests never sleep blindly.

#include <functional>

namespace aurelune::testing {

// Returns whether the condition held before the deadline (seconds).
bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
// Runs the loop for a while, for tests that check nothing happens.
void runFor(double seconds);

} // namespace aurelune::testing
