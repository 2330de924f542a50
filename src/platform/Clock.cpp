#include "platform/Clock.hpp"

#include <glib.h>

#include <cmath>
#include <memory>

namespace aurelune {

namespace {
struct Pending {
    std::function<void()> fire;
};

gboolean fireCb(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    auto fire = std::move(pending->fire);
    // The source is removed by returning FALSE; destroyCb frees pending.
    if (fire) {
        fire();
    }
    return G_SOURCE_REMOVE;
}

void destroyCb(gpointer data) { delete static_cast<Pending*>(data); }
} // namespace

double SystemClock::now() const { return static_cast<double>(g_get_real_time()) / 1e6; }

double SystemClock::uptime() const { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

TimerId SystemClock::schedule(double delaySeconds, std::function<void()> fire) {
    auto ms = delaySeconds > 0 ? static_cast<guint>(std::ceil(delaySeconds * 1000.0)) : 0U;
    // The source owns the callback; it is freed when the source goes.
    return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fireCb, new Pending{std::move(fire)},
                              destroyCb);
}

void SystemClock::cancel(TimerId id) {
    if (id == 0) {
        return;
    }
    if (auto* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id))) {
        g_source_destroy(source);
    }
}

} // namespace aurelune
