#pragma once
// The two ways a check waits for a condition, both as sleeps of its task on
// the host's clock (a cancelled sleep counts as finished):
// - a counted poll: at most `tests` tests, `pause` seconds apart;
// - a deadline poll: a pass at once and after every pause; each pass first
//   compares the uptime with the deadline, so a condition that holds only
//   once the deadline is reached counts as false.

#include "platform/Clock.hpp"
#include "platform/Task.hpp"

#include <functional>

namespace aurelune {

enum class Poll {
    Pass,   // the wait ends with true
    Stop,   // the wait ends with false at once
    Again,  // pause and test again
};

// Pass tests as named objects (std::move): GCC 12 can destroy a class-type
// temporary made inside a co_await expression twice.
using PollTest = std::function<Poll()>;

// With pauseFirst, each test follows its pause; otherwise each test comes
// first and a failed one is followed by its pause, also the last.
Task<bool> pollCounted(Clock& clock, int tests, double pause, bool pauseFirst, PollTest test);

Task<bool> pollUntilDeadline(Clock& clock, double seconds, double pause, PollTest test);

} // namespace aurelune
