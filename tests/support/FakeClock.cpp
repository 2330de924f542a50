/*
 * Timers sit in a sorted map, and advance steps the time from one due moment to the next.
 */
#include "support/FakeClock.hpp"

namespace aurelune::testing {

TimerId FakeClock::schedule(double delaySeconds, std::function<void()> fire) {
    auto id = m_next++;
    // A negative delay counts as 0.
    m_timers.emplace(std::make_pair(m_now + (delaySeconds > 0 ? delaySeconds : 0), id),
                     std::move(fire));
    return id;
}

void FakeClock::cancel(TimerId id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void FakeClock::advance(double seconds) {
    double end = m_now + seconds;
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        auto it = m_timers.begin();
        m_now = it->first.first;
        auto fire = std::move(it->second);
        // Removed before it fires, so the callback may schedule or cancel freely; a timer it adds
        // within `end` fires in this same call.
        m_timers.erase(it);
        fire();
    }
    m_now = end;
}

} // namespace aurelune::testing
