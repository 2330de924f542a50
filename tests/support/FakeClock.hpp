#pragma once
// A clock that moves only when the test says so; due timers fire in order.

#include "platform/Clock.hpp"

#include <functional>
#include <map>
#include <utility>

namespace aurelune::testing {

class FakeClock final : public Clock {
public:
    explicit FakeClock(double start = 1'700'000'000.0) : m_now(start) {}

    double now() const override { return m_now; }
    double uptime() const override { return m_now - 1'600'000'000.0; }
    TimerId schedule(double delaySeconds, std::function<void()> fire) override;
    void cancel(TimerId id) override;

    // Moves time forward, firing every timer that falls due on the way.
    void advance(double seconds);
    std::size_t pendingTimers() const { return m_timers.size(); }

private:
    double m_now;
    TimerId m_next = 1;
    // Ordered by due time, then by creation.
    std::map<std::pair<double, TimerId>, std::function<void()>> m_timers;
};

} // namespace aurelune::testing
