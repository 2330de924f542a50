// The player model on the real engine, against the stand-in backend: every
// kind of item opens, shows pictures and is followed tick by tick.

#include "support/EngineWindowTest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace aurelune {
namespace {

using testing::runUntil;

class NativeMovieModelEngineTest : public testing::EngineWindowTest {
protected:
    std::shared_ptr<NativeMovieController> open(NativeMovieRequest request) {
        return makeWindow(std::move(request));
    }

    // A window on the stand-in's replay from 100 s (served from the minute
    // at 60 s), with or without byte ranges.
    std::shared_ptr<NativeMovieController> openReplay(testing::ModelServices& http, bool seekable) {
        EXPECT_TRUE(http.postJson(m_backend.origin() + "/api/test/replay-seekable",
                                  {{"seekable", seekable}}));
        auto replay = request("replay:1:20240315T2000", "replay", 100);
        replay.duration = 120;
        return open(replay);
    }

    // Closes the window and gives the position the stand-in keeps for the
    // item once the close has sent its last report; -1 when none.
    double closeAndReadSaved(NativeMovieController& controller, const std::string& key,
                             testing::ModelServices& http) {
        controller.close();
        EXPECT_TRUE(runUntil([&] { return controller.closing().finished(); }, 15));
        double saved = -1;
        const auto stored = http.getJson(m_backend.origin() + "/api/progress");
        for (const auto& item : stored["items"]) {
            if (item.value("mediaId", "") == key) {
                saved = item.value("position", -1.0);
            }
        }
        return saved;
    }
};

TEST_F(NativeMovieModelEngineTest, EveryKindOfItemOpensAndAdvances) {
    struct Row {
        const char* name;
        NativeMovieRequest request;
    };
    auto episode = request("serie:7:1", "serie");
    NativeEpisode pilot;
    pilot.key = "serie:7:1";
    pilot.title = "La relève";
    episode.episodes = {pilot};
    auto replay = request("replay:1:20240315T2000", "replay", 65);
    replay.duration = 120;
    const Row rows[] = {
        {"film", request("film:101", "film")},
        {"episode", episode},
        {"live channel", request("live:1", "live")},
        {"replay from 65 s", replay},
        {"download", request("download:5d41402abc4b2a76b9719d911017c592", "film")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto controller = open(row.request);
        auto& model = *controller->model();
        ASSERT_TRUE(runUntil([&] { return !model.loading() || !model.error().empty(); }, 30));
        EXPECT_EQ(model.error(), "");
        double first = model.position();
        EXPECT_TRUE(runUntil([&] { return model.position() >= first + 1.0; }, 15))
            << "position stayed at " << model.position();
        if (row.request.kind == "replay") {
            EXPECT_GE(model.position(), 65.0);
        }
        controller->close();
        ASSERT_TRUE(runUntil([&] { return controller->closing().finished(); }, 15));
    }
}

// A replay from 100 s starts at its minute (60 s) and the engine is asked to
// skip 40 s; on a stream it cannot seek it does not. Either way the shown
// and saved position is what the picture shows: the minute plus the
// engine's own time.
TEST_F(NativeMovieModelEngineTest, AReplayShowsAndSavesThePositionOnScreen) {
    struct Row {
        const char* name;
        bool seekable;
        double lowest, highest; // where the picture may be after the first seconds
    };
    const Row rows[] = {
        {"stream with ranges: the engine skips to 100 s", true, 99, 110},
        {"stream without ranges: the picture starts at 60 s", false, 59, 70},
    };
    testing::ModelServices http;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto controller = openReplay(http, row.seekable);
        auto& model = *controller->model();
        ASSERT_TRUE(runUntil([&] { return !model.loading() || !model.error().empty(); }, 30));
        ASSERT_EQ(model.error(), "");
        // Once the start has settled (a seek landed, or the minute on screen
        // taken), the clock counts from the picture.
        ASSERT_TRUE(runUntil(
            [&] {
                return std::abs(model.position() - (60 + model.player()->timeMs() / 1000.0)) < 1.0;
            },
            10));
        const double first = model.position();
        ASSERT_TRUE(runUntil([&] { return model.position() >= first + 2.0; }, 15));
        const double onScreen = 60 + model.player()->timeMs() / 1000.0;
        EXPECT_GE(onScreen, row.lowest);
        EXPECT_LE(onScreen, row.highest);
        EXPECT_NEAR(model.position(), onScreen, 1.5);

        const double shown = model.position();
        EXPECT_NEAR(closeAndReadSaved(*controller, controller->model()->request().key, http), shown, 1.5);
    }
}

// Played on for a while, a replay's position stays with the picture (the
// minute plus the engine's own time) rather than running ahead of it, and
// what is saved at the close is what was on screen. The position follows
// the wall clock, or the engine where the engine is ahead of it: an engine
// that falls back from its best lead over the wall clock (a loaded machine)
// leaves the position ahead by what it lost, and that much is allowed.
TEST_F(NativeMovieModelEngineTest, AReplayPositionStaysWithThePictureAsItPlaysOn) {
    testing::ModelServices http;
    // Without ranges the picture starts at the minute (60 s), unless the
    // engine read its way to the asked start by itself.
    auto controller = openReplay(http, false);
    auto& model = *controller->model();
    ASSERT_TRUE(runUntil([&] { return !model.loading() || !model.error().empty(); }, 30));
    ASSERT_EQ(model.error(), "");

    // The clock counts from the picture once the start has settled, a tick
    // or so after the first picture; until then it shows the asked start.
    auto picture = [&] { return 60 + model.player()->timeMs() / 1000.0; };
    ASSERT_TRUE(runUntil([&] { return std::abs(model.position() - picture()) < 1.0; }, 10));

    const auto started = std::chrono::steady_clock::now();
    const double pictureAtStart = picture();
    double bestLead = 0;  // the engine's best lead over the wall clock so far
    auto engineLag = [&] {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        const double lead = (picture() - pictureAtStart) - wall.count();
        bestLead = std::max(bestLead, lead);
        return bestLead - lead;
    };

    // Read in the tick itself, against the engine's time of that moment.
    // The ticks are kept so that a failure shows how the two parted.
    double ahead = 0, behind = 0, onScreen = 0, lag = 0;
    std::ostringstream ticks;
    ticks << std::fixed << std::setprecision(3);
    sigc::connection watch = model.positionChanged().connect([&](double position) {
        onScreen = picture();
        lag = engineLag();
        ahead = std::max(ahead, position - onScreen - lag);
        behind = std::max(behind, onScreen - position);
        ticks << "position " << position << ", picture " << onScreen << ", engine lag " << lag
              << '\n';
    });
    const double first = model.position();
    // Played on for 20 s, or until a few seconds before the stream ends
    // (its pictures stop a little short of the 120 s it is said to last).
    const double until = std::min(first + 20, 112.0);
    ASSERT_GT(until, first + 8) << "too little stream left to follow";
    EXPECT_TRUE(runUntil([&] { return model.position() >= until; }, 40));
    watch.disconnect();
    EXPECT_LE(ahead, 1.0) << "the position ran ahead of the picture:\n" << ticks.str();
    EXPECT_LE(behind, 1.0) << "the position fell behind the picture:\n" << ticks.str();

    const double saved = closeAndReadSaved(*controller, controller->model()->request().key, http);
    EXPECT_GE(saved, onScreen - 1.5);
    EXPECT_LE(saved, onScreen + lag + 1.5);
}

TEST_F(NativeMovieModelEngineTest, PauseEndAndAMissingItem) {
    auto controller = open(request("serie:7:2", "serie"));
    auto& model = *controller->model();
    ASSERT_TRUE(runUntil([&] { return !model.loading(); }, 30));
    ASSERT_TRUE(runUntil([&] { return model.duration() > 0; }, 10));

    model.togglePlayPause();
    EXPECT_TRUE(model.paused());
    EXPECT_TRUE(runUntil([&] { return model.player()->state() == PlayerState::Paused; }, 5));
    model.togglePlayPause();
    EXPECT_FALSE(model.paused());

    ASSERT_TRUE(model.seek(model.duration() - 2));
    ASSERT_TRUE(runUntil([&] { return model.ended(); }, 20));
    EXPECT_EQ(model.player()->state(), PlayerState::Ended);
    EXPECT_DOUBLE_EQ(model.position(), model.duration());
    controller->close();

    auto missing = open(request("film:999", "film"));
    ASSERT_TRUE(runUntil([&] { return !missing->model()->error().empty(); }, 20));
    EXPECT_EQ(missing->model()->error(), "La vidéo ne peut pas être ouverte. Réessayez.");
    EXPECT_EQ(missing->model()->player()->state(), PlayerState::Failed);
    missing->close();
}

TEST_F(NativeMovieModelEngineTest, ClosingAWindowThatPlaysHlsKeepsTheMainLoopResponsive) {
    auto live = request("live:1", "live");
    live.testURL = m_backend.origin() + "/api/live-source/live:1?format=m3u8&alternate=0";
    auto controller = open(live);
    auto& model = *controller->model();
    ASSERT_TRUE(runUntil([&] { return !model.loading() || !model.error().empty(); }, 30));
    ASSERT_EQ(model.error(), "");

    // A 20 ms heartbeat: a blocking stop on the main thread would starve it.
    testing::Heartbeat heartbeat;
    controller->close();
    EXPECT_TRUE(runUntil([&] { return m_closes == 1; }, 10));
    testing::runFor(1.0);
    heartbeat.stop();
    EXPECT_GT(heartbeat.beats(), 30);
    EXPECT_LT(heartbeat.longestGapMicroseconds(), 1'000'000)
        << "the main loop stalled for " << heartbeat.longestGapMicroseconds() << " µs";
}

} // namespace
} // namespace aurelune
