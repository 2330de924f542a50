#pragma once
// Time as the app reads it: wall-clock dates for deadlines, the uptime clock
// for measurements, and one-shot timers on the main context. Models take a
// Clock so that tests can drive time with a fake instead of waiting.

#include <cstdint>
#include <functional>

namespace aurelune {

using TimerId = std::uint64_t;

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since the Unix epoch.
    virtual double now() const = 0;
    // Seconds of a monotonic clock (only differences mean anything).
    virtual double uptime() const = 0;

    // Calls fire once, on the main context, after delay seconds. Never 0.
    virtual TimerId schedule(double delaySeconds, std::function<void()> fire) = 0;
    // Cancelling a timer that has fired or was cancelled does nothing.
    virtual void cancel(TimerId id) = 0;
};

// The real clock: GLib's wall and monotonic time and main-context timeouts.
class SystemClock final : public Clock {
public:
    double now() const override;
    double uptime() const override;
    TimerId schedule(double delaySeconds, std::function<void()> fire) override;
    void cancel(TimerId id) override;
};

} // namespace aurelune
