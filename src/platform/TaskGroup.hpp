#pragma once
// Waiting for several tasks at once, with a bound.

#include "platform/Clock.hpp"
#include "platform/Task.hpp"

#include <vector>

namespace aurelune {

// Resumes when every task has finished or after timeoutSeconds, whichever
// comes first; gives whether all had finished.
Task<bool> waitForAll(Clock& clock, std::vector<TaskHandle> tasks, double timeoutSeconds);

} // namespace aurelune
