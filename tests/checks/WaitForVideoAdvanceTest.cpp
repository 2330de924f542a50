// The resume check's wait for moving pictures, on a fake clock: it follows
// the player it started with, and only that one.

#include "checks/NativeMovieCheck.hpp"
#include "FakeCheckHost.hpp"
#include "support/ModelHarness.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::FakeCheckHost;
using testing::FakeMediaPlayer;

// Stores the outcome and the fake time at which the wait ended. The clock and both outputs are
// held by reference across the suspension, so they must outlive the coroutine; the model is shared
// and passed by value.
Task<void> recordWait(Clock& clock, std::shared_ptr<NativeMovieModel> model,
                      std::optional<bool>& result, double& endedAt) {
    result = co_await NativeMovieCheck::waitForVideoAdvance(clock, std::move(model));
    endedAt = clock.uptime();
}

TEST(WaitForVideoAdvanceTest, NeedsTheSamePlayerPlayingOnByHalfASecondAndThreePictures) {
    struct Row {
        const char* name;
        bool replacePlayer;
        std::int64_t timeStep;      // ms per 0.1 s
        std::uint64_t pictureStep;  // per 0.1 s
        bool playing;
        bool advanced;
    };
    // One row meets all conditions, and each of the others breaks a single one. At 100 ms and one
    // picture per step, half a second takes five steps.
    const Row rows[] = {
        {"the same player moving on", false, 100, 1, true, true},
        {"a replaced player, however well it plays", true, 100, 1, true, false},
        {"time without pictures", false, 100, 0, true, false},
        {"pictures without time", false, 0, 1, true, false},
        {"paused", false, 100, 1, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeCheckHost host;
        auto controller = host.openCheckWindow(testing::filmRequest(), testing::testOrigin);
        auto model = controller->model();
        // Non-zero starting figures make the wait measure progress from where it began, not
        // absolute values.
        host.services.players.last().showPictures(10, 5000);
        std::optional<bool> result;
        double endedAt = 0;
        const double start = host.clock().uptime();
        spawn(recordWait(host.clock(), model, result, endedAt));
        // Replaced only after the wait has started, so the wait already holds the first player;
        // the new one then gets the same figures and plays well, leaving its identity as the only
        // difference.
        if (row.replacePlayer) {
            model->retryPlayback();
            host.services.players.last().showPictures(10, 5000);
        }
        // Thirty seconds outlast the 25 the wait may take, so even a failing row has its result
        // before the locals go.
        host.advance(30, [&] {
            FakeMediaPlayer& player = host.services.players.last();
            player.showPictures(player.stats.displayedPictures + row.pictureStep,
                                player.time + row.timeStep);
            player.playing = row.playing;
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, row.advanced);
        if (!row.advanced) {
            // A refusal comes only when the time is used up, not at the first sign of trouble.
            EXPECT_NEAR(endedAt - start, 25, 0.25);
        }
    }
}

} // namespace
} // namespace aurelune
