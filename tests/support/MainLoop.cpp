#include "support/MainLoop.hpp"

#include <glib.h>

namespace aurelune::testing {

bool runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    bool timedOut = false;
    guint timer = g_timeout_add(
        static_cast<guint>(timeoutSeconds * 1000) + 1,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    // Conditions that watch something outside the loop (a file, another
    // process) are looked at again every few milliseconds.
    guint poll = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = true;
    while (!condition()) {
        if (timedOut || g_get_monotonic_time() > deadline) {
            held = condition();
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(poll);
    if (!timedOut) {
        g_source_remove(timer);
    }
    return held;
}

void runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

} // namespace aurelune::testing
