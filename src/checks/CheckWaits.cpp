#include "checks/CheckWaits.hpp"

#include "platform/Sleep.hpp"

namespace aurelune {

Task<bool> pollCounted(Clock& clock, int tests, double pause, bool pauseFirst, PollTest test) {
    for (int done = 0; done < tests; ++done) {
        if (pauseFirst) {
            co_await sleepFor(clock, pause);
        }
        switch (test()) {
        case Poll::Pass:
            co_return true;
        case Poll::Stop:
            co_return false;
        case Poll::Again:
            break;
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
        switch (test()) {
        case Poll::Pass:
            co_return true;
        case Poll::Stop:
            co_return false;
        case Poll::Again:
            break;
        }
        co_await sleepFor(clock, pause);
    }
    co_return false;
}

} // namespace aurelune
