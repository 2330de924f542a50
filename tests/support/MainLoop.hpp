#pragma once
// Runs the default GLib main context until a condition holds or a deadline
// passes; tests never sleep blindly.

#include <cstdint>
#include <functional>

namespace aurelune::testing {

// Returns whether the condition held before the deadline (seconds).
bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
// Runs the loop for a while, for tests that check nothing happens.
void runFor(double seconds);

// Beats on the main loop every 20 ms from its making until stop(), and keeps
// the longest gap between two beats: a call that blocks the loop shows as a
// long gap.
class Heartbeat {
public:
    Heartbeat();
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    void stop();
    int beats() const { return m_beats; }
    std::int64_t longestGapMicroseconds() const { return m_longestGap; }

private:
    static int beatCb(void* self);

    unsigned m_source = 0;
    int m_beats = 0;
    std::int64_t m_last = 0;
    std::int64_t m_longestGap = 0;
};

} // namespace aurelune::testing
