/*
 * Drives the default main context from test code. runUntil sleeps inside the loop between looks at
 * its condition, with timers to wake it, and runFor is the same wait with a condition that never
 * holds. Heartbeat measures from within the loop how long it was kept from running.
 */
#include "support/MainLoop.hpp"

#include <glib.h>

#include <algorithm>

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
    // A condition that already holds returns true without running the loop; at the deadline it
    // gets one last look.
    while (!condition()) {
        if (timedOut || g_get_monotonic_time() > deadline) {
            held = condition();
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(poll);
    // A timer that fired has removed itself. One still pending must go, because it points at a
    // local.
    if (!timedOut) {
        g_source_remove(timer);
    }
    return held;
}

void runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

Heartbeat::Heartbeat()
    : m_source(g_timeout_add(20, beatCb, this)),
      m_last(g_get_monotonic_time()) {}

Heartbeat::~Heartbeat() {
    stop();
}

void Heartbeat::stop() {
    if (m_source != 0) {
        g_source_remove(m_source);
        m_source = 0;
    }
}

int Heartbeat::beatCb(void* self) {
    auto* heart = static_cast<Heartbeat*>(self);
    const gint64 now = g_get_monotonic_time();
    // A blocked stretch counts once the next beat runs; the first gap is measured from
    // construction.
    heart->m_longestGap = std::max<std::int64_t>(heart->m_longestGap, now - heart->m_last);
    heart->m_last = now;
    ++heart->m_beats;
    return G_SOURCE_CONTINUE;
}

} // namespace aurelune::testing
