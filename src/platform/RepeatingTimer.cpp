/*
 * Makes a repeating timer from single Clock timers: each tick schedules the next one, then runs
 * the callback.
 */
#include "platform/RepeatingTimer.hpp"

namespace aurelune {

RepeatingTimer::RepeatingTimer(Clock& clock, double intervalSeconds, std::function<void()> fire)
    : m_clock(clock), m_interval(intervalSeconds), m_fire(std::move(fire)) {
    arm();
}

RepeatingTimer::~RepeatingTimer() { stop(); }

void RepeatingTimer::stop() {
    m_clock.cancel(m_id);
    m_id = 0;
    // A tick that still arrives after the cancel finds this token expired and returns before it
    // touches the timer.
    m_alive.reset();
}

void RepeatingTimer::arm() {
    std::weak_ptr<char> alive = m_alive;
    m_id = m_clock.schedule(m_interval, [this, alive] {
        if (alive.expired()) {
            return;
        }
        // Re-arm first: the callback may stop or destroy this timer.
        arm();
        auto keep = alive.lock();
        m_fire();
    });
}

} // namespace aurelune
