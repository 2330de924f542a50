/*
 * Checks the life of spawned coroutines under a fake clock: they run at once up to their first
 * suspension, then go on only when time is advanced. Handles cancel a task, tell whether it
 * finished and let other tasks await its end. Most checks read a log or counter that the coroutine
 * writes, so a step that should not have run shows up as an extra entry.
 */
#include "platform/Sleep.hpp"
#include "platform/Task.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::FakeClock;

Task<int> delayedValue(Clock& clock, double seconds, int value) {
    co_await sleepFor(clock, seconds);
    co_return value;
}

// Takes two suspensions, its own sleep and then an inner task, so that tests can cancel it at
// either level.
Task<void> recordAfter(Clock& clock, std::vector<std::string>& log, std::string name,
                       double seconds) {
    log.push_back(name + " started");
    co_await sleepFor(clock, seconds);
    log.push_back(name + " resumed");
    int v = co_await delayedValue(clock, 1.0, 7);
    log.push_back(name + " got " + std::to_string(v));
}

TEST(TaskTest, RunsEagerlyAndResumesOnTimers) {
    FakeClock clock;
    std::vector<std::string> log;
    auto handle = spawn(recordAfter(clock, log, "a", 2.0));
    EXPECT_EQ(log, (std::vector<std::string>{"a started"}));
    clock.advance(1.9);
    EXPECT_EQ(log.size(), 1u);
    // Time is now 2.1: the sleep due at 2.0 has fired and the inner one, due at 3.0, is pending.
    clock.advance(0.2);
    EXPECT_EQ(log.back(), "a resumed");
    EXPECT_FALSE(handle.finished());
    clock.advance(1.0);
    EXPECT_EQ(log.back(), "a got 7");
    EXPECT_TRUE(handle.finished());
}

TEST(TaskTest, CancelledTaskChangesNoStateAndRemovesItsTimer) {
    FakeClock clock;
    std::vector<std::string> log;
    auto handle = spawn(recordAfter(clock, log, "a", 2.0));
    handle.cancel();
    // Cancelling must take the timer out of the clock at once, not leave it to fire into a dead
    // coroutine.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"a started"}));
    EXPECT_TRUE(handle.finished());
}

TEST(TaskTest, CancelWhileAwaitingInnerTaskDropsTheWholeChain) {
    FakeClock clock;
    std::vector<std::string> log;
    auto handle = spawn(recordAfter(clock, log, "a", 1.0));
    clock.advance(1.0);  // now inside delayedValue
    handle.cancel();
    clock.advance(5);
    EXPECT_EQ(log.back(), "a resumed");
}

struct Owner {
    int value = 0;
    // A member coroutine keeps only a bare this pointer, which does not keep the owner alive.
    Task<void> bump(Clock& clock) {
        co_await sleepFor(clock, 1);
        ++value;  // only reached while the owner exists
        co_await sleepFor(clock, 1);
        ++value;
    }
};

TEST(TaskTest, TaskHoldingItsOwnerWeaklyEndsQuietlyWhenTheOwnerGoes) {
    FakeClock clock;
    auto owner = std::make_shared<Owner>();
    // The second argument ties the task to its owner without sharing ownership; a strong reference
    // would keep the owner alive past the reset below.
    auto handle = spawn(owner->bump(clock), owner);
    clock.advance(1);
    EXPECT_EQ(owner->value, 1);
    owner.reset();
    clock.advance(1);  // would write into a freed owner if resumed
    EXPECT_TRUE(handle.finished());
}

Task<void> waitFor(TaskHandle other, std::vector<std::string>& log, std::string name) {
    co_await other.completion();
    log.push_back(name);
}

TEST(TaskTest, CompletionChainsRunInOrderEvenWhenOneIsCancelled) {
    FakeClock clock;
    std::vector<std::string> log;
    auto first = spawn(recordAfter(clock, log, "first", 1.0));
    auto second = spawn(waitFor(first, log, "second"));
    auto third = spawn(waitFor(second, log, "third"));
    EXPECT_FALSE(third.finished());
    // One advance covers both sleeps of the first task: the inner timer is created at 1.0, during
    // the advance, and is due at 2.0.
    clock.advance(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first started", "first resumed", "first got 7",
                                             "second", "third"}));

    log.clear();
    auto slow = spawn(recordAfter(clock, log, "slow", 5.0));
    auto after = spawn(waitFor(slow, log, "after"));
    slow.cancel();
    // No time has passed since the cancellation: it wakes the waiting task directly, although the
    // slow task never reached its end.
    EXPECT_EQ(log.back(), "after");
    EXPECT_TRUE(after.finished());
}

Task<void> cancelSelf(TaskHandle* self, Clock& clock, int& reached) {
    co_await sleepFor(clock, 1);
    self->cancel();
    reached = 1;  // the current stretch runs to its next suspension
    co_await sleepFor(clock, 1);
    reached = 2;
}

TEST(TaskTest, CancellingItselfStopsAtTheNextSuspension) {
    FakeClock clock;
    int reached = 0;
    TaskHandle handle;
    // The coroutine gets the handle's address because the handle is filled only once spawn()
    // returns. Its first sleep makes sure that has happened before it cancels.
    handle = spawn(cancelSelf(&handle, clock, reached));
    clock.advance(5);
    EXPECT_EQ(reached, 1);
    EXPECT_TRUE(handle.finished());
}

} // namespace
} // namespace aurelune
