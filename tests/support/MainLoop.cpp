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
    while (!condition()) {
        if (timedOut || g_get_monotonic_time() > deadline) {
            return condition();
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) {
        g_source_remove(timer);
    }
    return true;
}

void runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

} // namespace aurelune::testing
