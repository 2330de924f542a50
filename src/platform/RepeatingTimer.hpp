#pragma once
// A repeating timer on a Clock. Destroying or stopping it guarantees that the
// callback is not called again.

#include "platform/Clock.hpp"

#include <functional>
#include <memory>

namespace aurelune {

class RepeatingTimer {
public:
    RepeatingTimer(Clock& clock, double intervalSeconds, std::function<void()> fire);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void stop();
    bool running() const { return m_id != 0; }

private:
    void arm();

    Clock& m_clock;
    double m_interval;
    std::function<void()> m_fire;
    TimerId m_id = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
};

} // namespace aurelune
