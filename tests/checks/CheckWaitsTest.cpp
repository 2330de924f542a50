/*
 * Checks the results, test counts and end times of two polling coroutines against a fake clock. A
 * test function supplies Pass, Stop or Again while record awaits the wait and stores its result
 * and end time in an Outcome. Time moves only through advance, so a case must advance past its
 * longest wait before it reads the Outcome.
 */
#include "checks/CheckWaits.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace aurelune {
namespace {

using testing::FakeClock;

struct Outcome {
    // Empty until the wait has ended. ASSERT_TRUE(outcome.result) therefore checks that it
    // finished; the value needs the dereference.
    std::optional<bool> result;
    double endedAt = 0;
    int tests = 0;
};

// Holds clock and outcome by reference across the suspension, so both must outlive the spawned
// task.
Task<void> record(Clock& clock, Task<bool> wait, Outcome& outcome) {
    outcome.result = co_await std::move(wait);
    outcome.endedAt = clock.uptime();
}

struct CountedRow {
    const char* name;
    bool pauseFirst;
    int passAt;  // the test that passes (1-based); 0: none
    int stopAt;  // the test that stops the wait; 0: none
    bool result;
    int tests;
    double endsAfter;
};

class PollCountedTest : public ::testing::TestWithParam<CountedRow> {};

TEST_P(PollCountedTest, CountsItsTestsAndPauses) {
    const auto& row = GetParam();
    FakeClock clock;
    const double start = clock.uptime();
    Outcome outcome;
    auto test = [&] {
        ++outcome.tests;
        // The count is raised first and starts at 1, so a passAt or stopAt of 0 matches no test.
        if (outcome.tests == row.passAt) {
            return Poll::Pass;
        }
        return outcome.tests == row.stopAt ? Poll::Stop : Poll::Again;
    };
    spawn(record(clock, pollCounted(clock, 70, 0.5, row.pauseFirst, test), outcome));
    clock.advance(60);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, row.result);
    EXPECT_EQ(outcome.tests, row.tests);
    EXPECT_NEAR(outcome.endedAt - start, row.endsAfter, 1e-6);
}

// With a 0.5 s pause, testing first puts the third test at 1 s, where the stop ends it. Pausing
// first puts the 70th test at 70 x 0.5 = 35 s, and its pass still counts.
INSTANTIATE_TEST_SUITE_P(
    , PollCountedTest,
    ::testing::Values(
        // 70 tests, each failure followed by its pause: 35 s.
        CountedRow{"TestFirstNeverPassing", false, 0, 0, false, 70, 35},
        CountedRow{"PauseFirstNeverPassing", true, 0, 0, false, 70, 35},
        CountedRow{"TestFirstPassingAtOnce", false, 1, 0, true, 1, 0},
        CountedRow{"PauseFirstPassingAtTheFirstTest", true, 1, 0, true, 1, 0.5},
        CountedRow{"AnErrorEndsTheWaitAtOnce", false, 0, 3, false, 3, 1},
        CountedRow{"TheLastTestStillCounts", true, 70, 0, true, 70, 35}),
    [](const auto& row) { return row.param.name; });

TEST(PollUntilDeadlineTest, AConditionThatHoldsOnlyAtTheDeadlineCountsFalse) {
    struct Row {
        const char* name;
        double holdsFrom;  // seconds after the start
        bool result;
    };
    // Passes fall every 0.25 s. The one at 24.75 still counts, while a condition that begins to
    // hold at 25 is too late.
    const Row rows[] = {
        {"holds at once", 0, true},
        {"holds at the last pass before the deadline", 24.75, true},
        {"holds only at the deadline", 25, false},
        {"never holds", 1e9, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        const double start = clock.uptime();
        Outcome outcome;
        auto test = [&] {
            ++outcome.tests;
            return clock.uptime() - start >= row.holdsFrom ? Poll::Pass : Poll::Again;
        };
        // A quarter second adds up exactly on the fake clock.
        spawn(record(clock, pollUntilDeadline(clock, 25, 0.25, test), outcome));
        clock.advance(40);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(*outcome.result, row.result);
        EXPECT_LE(outcome.endedAt - start, 25);
    }
}

TEST(PollUntilDeadlineTest, AStopEndsTheWaitAtOnce) {
    FakeClock clock;
    Outcome outcome;
    auto test = [&] { return ++outcome.tests == 2 ? Poll::Stop : Poll::Again; };
    const double start = clock.uptime();
    spawn(record(clock, pollUntilDeadline(clock, 110, 0.2, test), outcome));
    clock.advance(5);
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(*outcome.result);
    // Test one runs at 0 and test two at 0.2, far from the limit of 110.
    EXPECT_NEAR(outcome.endedAt - start, 0.2, 1e-6);
}

} // namespace
} // namespace aurelune
