/*
 * Suspends a task by scheduling a clock timer that resumes it through its TaskState, and gives
 * that state an abort that cancels the timer.
 */
#pragma once
// Awaitable pause on a Clock. Cancelling the task removes the timer.

#include "platform/Clock.hpp"
#include "platform/Task.hpp"

namespace aurelune {

class Sleep {
public:
    Sleep(Clock& clock, double seconds) : m_clock(clock), m_seconds(seconds) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        // The callback shares ownership of the state, so it can check there whether the frame
        // still exists.
        auto state = h.promise().state;
        auto* clock = &m_clock;
        auto id = m_clock.schedule(m_seconds, [state, h] { state->resumeOrDrop(h); });
        state->setAbort([clock, id] { clock->cancel(id); });
    }
    void await_resume() const noexcept {}

private:
    Clock& m_clock;
    double m_seconds;
};

inline Sleep sleepFor(Clock& clock, double seconds) { return Sleep(clock, seconds); }

} // namespace aurelune
