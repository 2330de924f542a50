#pragma once
// Lifecycle lines on standard error for tests and debugging, only when
// AURELUNE_DEBUG_EVENTS is set. Never given secrets.

#include <string>

namespace aurelune {

void debugEvent(const std::string& name, const std::string& detail);

} // namespace aurelune
