/*
 * Repeats a test on the host's clock until it passes, stops or runs out of tries or time. Both
 * polls read a test's answer through verdict, where an empty result means carry on.
 */
#include "checks/CheckWaits.hpp"

#include "platform/Sleep.hpp"

#include <optional>

namespace aurelune {

namespace {

// How the wait ends after a test: with its result, or not yet.
std::optional<bool> verdict(Poll poll) {
    switch (poll) {
    case Poll::Pass:
        return true;
    case Poll::Stop:
        return false;
    case Poll::Again:
        break;
    }
    return std::nullopt;
}

} // namespace

Task<bool> pollCounted(Clock& clock, int tests, double pause, bool pauseFirst, PollTest test) {
    for (int done = 0; done < tests; ++done) {
        if (pauseFirst) {
            co_await sleepFor(clock, pause);
        }
        if (auto ended = verdict(test())) {
            co_return *ended;
        }
        if (!pauseFirst) {
            co_await sleepFor(clock, pause);
        }
    }
    co_return false;
}

Task<bool> pollUntilDeadline(Clock& clock, double seconds, double pause, PollTest test) {
    const double deadline = clock.uptime() + seconds;
    while (clock.uptime() < deadline) {
        if (auto ended = verdict(test())) {
            co_return *ended;
        }
        // The pause is not shortened to fit: with 1 second and a pause of 0.4, tests run at about
        // 0, 0.4 and 0.8, and the wait ends near 1.2.
        co_await sleepFor(clock, pause);
    }
    co_return false;
}

} // namespace aurelune
