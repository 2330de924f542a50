/*
 * Drives the recovery policy with timed observations and checks when it acts and which action it
 * picks. Progress must come first; a stall then has to last 6 s, and an action must be 15 s from
 * the previous one. The actions climb from a reconnect to a reinforcement or second reconnect,
 * then to giving up, after which the policy stays blocked. Timeline holds the clock that the
 * observations share, so the order of its calls is the scenario.
 */
#include "player/aids/PlaybackStability.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace aurelune {
namespace {

using Action = PlaybackStability::Action;

// One policy on a timeline of observations, half a second apart as the
// model's ticks come.
struct Timeline {
    PlaybackStability policy;
    // An arbitrary start. Half-second steps from it are exact in binary, so the tests can compare
    // times to the limit.
    double now = 1000;

    std::optional<Action> progress() { return observe(false, true, false); }
    std::optional<Action> stall(bool buffering = true) { return observe(true, false, buffering); }
    // Arguments follow the observation, and the time comes from `now`; the caller moves the clock
    // between observations.
    std::optional<Action> observe(bool stalled, bool progressing, bool buffering,
                                  bool eligible = true) {
        return policy.evaluate(now, eligible, stalled, progressing, buffering);
    }
    // Stalls until `seconds` have passed since the stall's first observation
    // and returns the first action, if any.
    std::optional<Action> stallFor(double seconds, bool buffering = true) {
        // Observes at both ends: from 1002, stallFor(6) looks at 1002, 1002.5 and so on to 1008.
        // The clock stays on the last observation, or on the one that acted, so callers add 0.5
        // before going on. The small tolerance keeps rounding from dropping the final tick.
        const double end = now + seconds;
        for (;; now += 0.5) {
            if (auto action = stall(buffering)) {
                return action;
            }
            if (now + 0.5 > end + 1e-9) {
                return std::nullopt;
            }
        }
    }
    void playFor(double seconds) {
        // Stops short of the end, unlike stallFor: from 1000, playFor(2) observes up to 1001.5 and
        // leaves the clock at 1002, free for the stall's first observation.
        const double end = now + seconds;
        for (; now < end; now += 0.5) {
            progress();
        }
    }
};

TEST(PlaybackStabilityTest, AStallShorterThanSixSecondsDoesNothing) {
    Timeline t;
    t.playFor(2);
    // 5.5 s at the half-second ticks, then 5.9 s by an off-grid reading.
    EXPECT_FALSE(t.stallFor(5.5));
    t.now += 0.4;
    EXPECT_FALSE(t.stall());
    EXPECT_FALSE(t.progress());
    EXPECT_EQ(t.policy.attempts, 0);
}

TEST(PlaybackStabilityTest, SixSecondsOfStallActExactly) {
    Timeline t;
    t.playFor(2);
    const double began = t.now;
    EXPECT_EQ(t.stallFor(6), Action::Reconnect);
    EXPECT_DOUBLE_EQ(t.now - began, 6);
    EXPECT_EQ(t.policy.attempts, 1);
    EXPECT_DOUBLE_EQ(t.policy.lastAttempt, t.now);
    // Acting consumes the progress and the stall, so the next action has to earn both again.
    EXPECT_FALSE(t.policy.played);
    EXPECT_FALSE(t.policy.waitingSince);
}

// A stream that has not yet shown progress may simply be slow to open, so even a minute of waiting
// is left alone.
TEST(PlaybackStabilityTest, AStallBeforeAnyProgressNeverCounts) {
    Timeline t;
    EXPECT_FALSE(t.stallFor(60));
    EXPECT_EQ(t.policy.attempts, 0);
}

TEST(PlaybackStabilityTest, ActionsComeAtLeastFifteenSecondsApart) {
    Timeline t;
    t.playFor(1);
    ASSERT_EQ(t.stallFor(6), Action::Reconnect);
    const double reconnect = t.now;
    t.now += 0.5;
    // Pictures again, then a stall 5 s after the reconnect.
    t.playFor(4.5);
    ASSERT_DOUBLE_EQ(t.now - reconnect, 5);
    EXPECT_FALSE(t.stallFor(6)) << "6 s of stall at 11 s is too early";
    EXPECT_DOUBLE_EQ(t.now - reconnect, 11);
    t.now += 0.5;
    // The refused stall was not forgotten: it began 5 s after the reconnect and is 10 s old when
    // the spacing allows the action at 15 s.
    EXPECT_EQ(t.stallFor(4), Action::Reinforce);
    EXPECT_DOUBLE_EQ(t.now - reconnect, 15) << "exactly 15 s after the reconnect";
}

TEST(PlaybackStabilityTest, TheLadder) {
    const struct {
        const char* name;
        bool secondBuffering;  // false: the player stopped (state 4)
        Action second;
    } cases[] = {
        {"a buffering second stall reinforces", true, Action::Reinforce},
        {"a stopped player reconnects again", false, Action::Reconnect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t;
        t.playFor(1);
        ASSERT_EQ(t.stallFor(6), Action::Reconnect);
        t.now += 0.5;
        // Long enough to get past the 15 s spacing, so the choice of action depends on the ladder
        // alone.
        t.playFor(15);
        EXPECT_EQ(t.stallFor(6, c.secondBuffering), c.second);
        EXPECT_EQ(t.policy.reinforced, c.second == Action::Reinforce);
        EXPECT_EQ(t.policy.attempts, 2);
        t.now += 0.5;
        t.playFor(15);
        // Two attempts are spent, so the third stall gives up whichever second step was taken.
        EXPECT_EQ(t.stallFor(6), Action::GiveUp);
        EXPECT_TRUE(t.policy.blocked);
        // Blocked: progress and stalls change nothing any more.
        t.now += 0.5;
        t.playFor(15);
        EXPECT_FALSE(t.stallFor(60));
    }
}

TEST(PlaybackStabilityTest, EachActionNeedsFreshProgress) {
    Timeline t;
    t.playFor(1);
    ASSERT_EQ(t.stallFor(6), Action::Reconnect);
    t.now += 0.5;
    EXPECT_FALSE(t.stallFor(60)) << "the reopened stream never showed a picture";
}

// After the pause neither the earlier progress nor the 4 s already stalled may count, so 30 s more
// bring no action.
TEST(PlaybackStabilityTest, IneligibleMomentsForgetProgressAndTheStall) {
    Timeline t;
    t.playFor(1);
    t.stallFor(4);
    t.now += 0.5;
    t.observe(true, false, true, false);  // e.g. the user paused
    EXPECT_FALSE(t.policy.played);
    EXPECT_FALSE(t.policy.waitingSince);
    t.now += 0.5;
    EXPECT_FALSE(t.stallFor(30));
}

TEST(PlaybackStabilityTest, ANonFiniteTimeChangesNothing) {
    Timeline t;
    t.playFor(1);
    t.stallFor(3);
    // A copy, to compare against once the bad times have gone in.
    const auto before = t.policy;
    for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        // An ineligible observation would normally clear the progress and the stall; the time has
        // to be checked before that happens.
        EXPECT_FALSE(t.policy.evaluate(bad, false, true, false, true));
        EXPECT_FALSE(t.policy.evaluate(bad, true, true, false, true));
        EXPECT_EQ(t.policy.waitingSince, before.waitingSince);
        EXPECT_EQ(t.policy.played, before.played);
        EXPECT_EQ(t.policy.attempts, before.attempts);
    }
}

} // namespace
} // namespace aurelune
