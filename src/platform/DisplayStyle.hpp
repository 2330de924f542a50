#pragma once
// Application style sheets, added once per display however many views use
// them.

namespace aurelune {

// Adds css to the default display at application priority, unless a sheet
// under the same name was added already.
void addDisplayStyleOnce(const char* name, const char* css);

} // namespace aurelune
