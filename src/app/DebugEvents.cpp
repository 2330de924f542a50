/*
 * Prints one flushed line per event; the variable is looked up at the first call only, so later
 * changes have no effect.
 */
#include "app/DebugEvents.hpp"

#include <glib.h>

#include <cstdio>

namespace aurelune {

void debugEvent(const std::string& name, const std::string& detail) {
    static const bool enabled = g_getenv("AURELUNE_DEBUG_EVENTS") != nullptr;
    if (!enabled) {
        return;
    }
    std::fprintf(stderr, "aurelune-event %s %s\n", name.c_str(), detail.c_str());
    std::fflush(stderr);
}

} // namespace aurelune
