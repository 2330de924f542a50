#include "platform/TaskGroup.hpp"

#include "platform/Sleep.hpp"

#include <algorithm>

namespace aurelune {

Task<bool> waitForAll(Clock& clock, std::vector<TaskHandle> tasks, double timeoutSeconds) {
    // A short poll keeps this free of cross-task bookkeeping; the wait is
    // bounded and only used at termination.
    constexpr double kStep = 0.05;
    const double deadline = clock.uptime() + timeoutSeconds;
    auto allDone = [&tasks] {
        return std::all_of(tasks.begin(), tasks.end(), [](const TaskHandle& t) { return t.finished(); });
    };
    while (!allDone()) {
        if (clock.uptime() >= deadline) {
            co_return false;
        }
        co_await sleepFor(clock, kStep);
    }
    co_return true;
}

} // namespace aurelune
