/*
 * Checks the decisions LivePlaybackRecovery takes after each failure of a live channel: whether to
 * try again, and with which attempt number, alternate source and format. Each ladder starts from a
 * given state and feeds failures one after another to the same object, comparing the answer and
 * the whole state after every step. A second test separates clearing the attempts from a full
 * reset.
 */
#include "player/model/LivePlaybackRecovery.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace aurelune {
namespace {

// An empty http means the failure came without a status. With policy set the decision is to give
// up whatever the status, and livePlayed matters for a 403: on the normal source it reconnects
// after pictures but moves to an alternate before any.
struct Failure {
    std::optional<std::int64_t> http;
    bool policy = false;
    bool livePlayed = false;
};

struct Step {
    bool retry;
    // On a give-up this repeats the state before the failure, since a refused retry must leave the
    // object unchanged.
    LivePlaybackRecovery after; // attempt, alternate, useHls
};

struct Ladder {
    const char* name;
    LivePlaybackRecovery from;
    std::vector<Failure> failures;
    std::vector<Step> steps; // one per failure
};

TEST(LivePlaybackRecoveryTest, Decide) {
    const LivePlaybackRecovery fresh;
    // A 404 skips the reconnects: from {0, 0, false} it goes straight to {2, 1, true}, whereas a
    // failure without a status first gives {1, 0, false}.
    const std::vector<Ladder> ladders = {
        {"failures without a status: two reconnects, then both alternates over HLS, then give up",
         fresh,
         {{}, {}, {}, {}, {}},
         {{true, {1, 0, false}},
          {true, {2, 0, true}},
          {true, {2, 1, true}},
          {true, {2, 2, true}},
          {false, {2, 2, true}}}},
        {"another upstream status climbs the same ladder",
         fresh,
         {{502}, {500}, {503}, {502}, {502}},
         {{true, {1, 0, false}},
          {true, {2, 0, true}},
          {true, {2, 1, true}},
          {true, {2, 2, true}},
          {false, {2, 2, true}}}},
        {"404 three times: the two alternates, then give up",
         fresh,
         {{404}, {404}, {404}},
         {{true, {2, 1, true}}, {true, {2, 2, true}}, {false, {2, 2, true}}}},
        {"410 is a missing source too",
         fresh,
         {{410}},
         {{true, {2, 1, true}}}},
        {"403 after pictures reconnects on the normal source",
         fresh,
         {{403, false, true}, {403, false, true}},
         {{true, {1, 0, false}}, {true, {2, 0, true}}}},
        {"403 before any picture goes to an alternate",
         fresh,
         {{403, false, false}},
         {{true, {2, 1, true}}}},
        {"403 on an alternate goes to the next one even after pictures",
         {2, 1, true},
         {{403, false, true}, {403, false, true}},
         {{true, {2, 2, true}}, {false, {2, 2, true}}}},
        {"a refusal by rule gives up at once, whatever the status",
         {1, 0, false},
         {{std::nullopt, true}, {404, true, true}},
         {{false, {1, 0, false}}, {false, {1, 0, false}}}},
        {"401 gives up unchanged",
         {1, 0, false},
         {{401}},
         {{false, {1, 0, false}}}},
        {"429 gives up unchanged",
         fresh,
         {{429, false, true}},
         {{false, fresh}}},
        {"after cleared attempts on an alternate, a failure moves to the last one",
         {0, 1, true},
         {{}},
         {{true, {2, 2, true}}}},
    };
    for (const auto& ladder : ladders) {
        SCOPED_TRACE(ladder.name);
        // Fatal, because the loop below indexes steps by the position of the failure.
        ASSERT_EQ(ladder.failures.size(), ladder.steps.size());
        // A copy that lives through the whole ladder, so each decision builds on the state left by
        // the one before.
        auto recovery = ladder.from;
        for (std::size_t i = 0; i < ladder.failures.size(); ++i) {
            SCOPED_TRACE("failure " + std::to_string(i + 1));
            const auto& failure = ladder.failures[i];
            EXPECT_EQ(recovery.decide(failure.http, failure.policy, failure.livePlayed),
                      ladder.steps[i].retry);
            EXPECT_EQ(recovery.attempt, ladder.steps[i].after.attempt);
            EXPECT_EQ(recovery.alternate, ladder.steps[i].after.alternate);
            EXPECT_EQ(recovery.useHls, ladder.steps[i].after.useHls);
        }
    }
}

TEST(LivePlaybackRecoveryTest, ResetAndClearAttempts) {
    LivePlaybackRecovery recovery{2, 1, true};
    // Clearing puts the attempt back to 0 but keeps the alternate and HLS, so the channel stays on
    // the source it had reached; reset() returns to the first source too.
    recovery.clearAttempts();
    EXPECT_EQ(recovery, (LivePlaybackRecovery{0, 1, true}));
    recovery.reset();
    EXPECT_EQ(recovery, LivePlaybackRecovery{});
}

} // namespace
} // namespace aurelune
