/*
 * Drives a playback model through seeks, pause toggles, retries, stops and progress saves, using a
 * fake player and a clock that moves when told to. A typical case opens a request, writes time and
 * pictures into the fake player and ticks so that the model takes them in, then calls the
 * operation and checks the player, the address and the model's state. The player count shows
 * whether an operation reused the player or opened another. Delayed work, such as the check after
 * a seek, is reached by advancing the clock, so the order of seek, player change and advance
 * decides each outcome.
 */
#include "support/ModelHarness.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;
using testing::ModelHarness;

// Raises the picture count by one on each call, so the model sees a new picture even when the time
// stands still. The default length is one hour in milliseconds, matching the 3600 s requests used
// below.
void showPlaying(FakeMediaPlayer& player, std::int64_t timeMs, std::int64_t lengthMs = 3'600'000) {
    player.length = lengthMs;
    player.showPictures(player.stats.displayedPictures + 1, timeMs);
}

// One row of the seek table. An empty engineSeeks list means that the current player must not be
// asked to seek, either because the seek is ignored or because a new player takes over.
struct SeekCase {
    const char* name;
    NativeMovieRequest request;
    std::function<void(ModelHarness&)> prepare;
    double target;
    // Also true when the seek is carried out by reopening, not just when the engine itself seeks.
    bool accepted;
    std::vector<std::int64_t> engineSeeks; // on the player that was current
    std::size_t players;                   // players made in all
    std::string address = {};              // of the last player, when a reopen is expected
    std::vector<std::string> lastOptions = {};
};

// Options expected on both kinds of reopened stream; replay rows add a start time after them.
const std::vector<std::string> buffers{":network-caching=1500", ":adaptive-maxbuffer=30000"};

// Takes the list by value, so the shared buffers list stays unchanged.
std::vector<std::string> plus(std::vector<std::string> options, const std::string& more) {
    options.push_back(more);
    return options;
}

TEST(NativeMovieModelOperationsTest, Seek) {
    // NaN compares false with everything, so clamping to a range alone would not reliably catch
    // it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Engine targets are whole milliseconds, held between 0 and one second before the end: 5000 s
    // in a 3600 s film becomes 3'599'000, and 0.5 s of film leaves nothing below zero, so 0.
    // 12.3456 s gives 12'345, and 5e9 s is cut to the largest signed 32-bit value. A replay
    // address carries the full target while the start-time option carries the seconds within the
    // minute: 630 - 600 = 30.0.
    const SeekCase cases[] = {
        {"film to 125 s", testing::filmRequest(0, 3600), {}, 125, true, {125'000}, 1},
        {"beyond the end stops a second before it",
         testing::filmRequest(0, 3600),
         {},
         5000,
         true,
         {3'599'000},
         1},
        {"before the start goes to 0", testing::filmRequest(0, 3600), {}, -3, true, {0}, 1},
        {"fraction of a millisecond dropped",
         testing::filmRequest(0, 3600),
         {},
         12.3456,
         true,
         {12'345},
         1},
        {"duration below one second", testing::filmRequest(0, 0.5), {}, 10, true, {0}, 1},
        {"live ignored",
         testing::liveRequest(),
         [](ModelHarness& h) { h.player().length = 60'000; },
         30,
         false,
         {},
         1},
        {"unknown duration ignored", testing::filmRequest(0, 0), {}, 30, false, {}, 1},
        {"undefined target ignored", testing::filmRequest(0, 3600), {}, nan, false, {}, 1},
        {"infinite target ignored",
         testing::filmRequest(0, 3600),
         {},
         std::numeric_limits<double>::infinity(),
         false,
         {},
         1},
        {"target past the engine's range",
         testing::filmRequest(0, 1e10),
         {},
         5e9,
         true,
         {2'147'483'647},
         1},
        {"replay to 630 reopens at the minute and skips 30 s",
         testing::replayRequest(0, 3600),
         {},
         630,
         true,
         {},
         2,
         "http://127.0.0.1:8765/api/source/replay:tf1-2024_05?start=630&format=ts",
         plus(buffers, ":start-time=30.0")},
        {"replay to 600 has a start time of 0.0",
         testing::replayRequest(0, 3600),
         {},
         600,
         true,
         {},
         2,
         "http://127.0.0.1:8765/api/source/replay:tf1-2024_05?start=600&format=ts",
         plus(buffers, ":start-time=0.0")},
        {"a player that cannot seek reopens the compatible stream",
         testing::filmRequest(0, 3600),
         [](ModelHarness& h) { h.player().seekable = false; },
         125.7,
         true,
         {},
         2,
         "http://127.0.0.1:8765/api/stream/film:12?start=125",
         buffers},
        {"once compatible every seek reopens it",
         testing::filmRequest(0, 3600),
         [](ModelHarness& h) { h.model->reopenCompatible(50); },
         900,
         true,
         {},
         3,
         "http://127.0.0.1:8765/api/stream/film:12?start=900",
         buffers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        auto& model = h.open(c.request);
        // Runs after the open, since it changes the current player or makes the model switch
        // streams first.
        if (c.prepare) {
            c.prepare(h);
        }
        // Taken after prepare, which may already have replaced the player. In the last row this is
        // the second player and the seek makes the third. It is read again after a reopen, so the
        // harness has to keep replaced players alive.
        auto& before = h.player();
        // Counted after opening, so that only what the seek adds is measured.
        const auto resets = h.aids->offerResets;
        const auto notices = h.aids->seekNotices;
        EXPECT_EQ(model.seek(c.target), c.accepted);
        // Told in every case, also for an ignored seek.
        EXPECT_GE(h.aids->offerResets, resets + 1);
        // Exactly one notice per seek, whereas the reset count above is a lower bound and may rise
        // further.
        EXPECT_EQ(h.aids->seekNotices, notices + 1);
        EXPECT_EQ(before.seeks, c.engineSeeks);
        EXPECT_EQ(h.playerCount(), c.players);
        // The delayed check belongs to engine seeks alone: a reopen or an ignored seek leaves no
        // task behind.
        EXPECT_EQ(static_cast<bool>(model.seekTask()), !c.engineSeeks.empty());
        if (!c.address.empty()) {
            EXPECT_EQ(*h.player().address, c.address);
            EXPECT_EQ(h.player().options, c.lastOptions);
        }
    }
}

// Seeks a paused replay that has already fallen back to its second format. The seek has to restore
// the first format and carry the pause over to a new player.
TEST(NativeMovieModelOperationsTest, ReplaySeekKeepsThePauseAndResetsTheFormat) {
    ModelHarness h;
    auto& model = h.open(testing::replayRequest(0, 3600));
    h.player().currentState = PlayerState::Failed;
    h.tick(); // falls back to m3u8
    // True goes with the ts address, as the retry test shows, so false proves that the fallback
    // happened before the seek.
    ASSERT_FALSE(model.replayAlternative());
    showPlaying(h.player(), 0);
    h.tick();
    model.togglePlayPause();
    ASSERT_TRUE(model.paused());
    model.seek(1000);
    EXPECT_TRUE(model.replayAlternative());
    EXPECT_FALSE(model.replayTriedAlternative());
    // The new player cannot be paused yet, so the pause is kept as a wish until it plays.
    EXPECT_TRUE(model.pauseAfterOpening());
    EXPECT_EQ(model.request().start, 1000);
    EXPECT_EQ(model.request().duration, 3600);
    EXPECT_FALSE(model.paused()); // a new open
    auto& reopened = h.player();
    // The first picture and the tick after it let the model apply the waiting pause.
    showPlaying(reopened, 0);
    h.tick();
    // One request and no more: the wish is used up once, and the flag is cleared below.
    EXPECT_EQ(reopened.pauseRequests, (std::vector<bool>{true}));
    EXPECT_TRUE(model.diagnosticFlags().userPaused);
    EXPECT_FALSE(model.pauseAfterOpening());
    EXPECT_TRUE(model.paused());
}

// One row of the check that runs 3 s after an engine seek to 125 s.
struct CheckCase {
    const char* name;
    NativeMovieRequest request;
    // Runs between the seek and the check; the engine's time and pictures.
    std::function<void(ModelHarness&)> meanwhile;
    // True when the check has to replace the player with the compatible stream.
    bool reopened;
};

// The check wants the engine near the target and, unless paused, signs of progress since the seek.
// At 145 s it is 20 s off and falls back; at 127 s with a picture it stays; at 126 s with neither
// a shown nor a decoded picture it falls back.
TEST(NativeMovieModelOperationsTest, PostSeekCheck) {
    const CheckCase cases[] = {
        {"the engine 20 s away falls back to the compatible stream", testing::filmRequest(0, 3600),
         [](ModelHarness& h) { showPlaying(h.player(), 145'000); }, true},
        {"on target with new pictures stays", testing::filmRequest(0, 3600),
         [](ModelHarness& h) { showPlaying(h.player(), 127'000); }, false},
        {"on target without a new picture falls back", testing::filmRequest(0, 3600),
         [](ModelHarness& h) { h.player().time = 126'000; }, true},
        // A still scene: the surface shows no new picture, decoding goes on.
        {"on target with only new decoded pictures stays", testing::filmRequest(0, 3600),
         [](ModelHarness& h) {
             h.player().time = 126'000;
             h.player().stats.decodedPictures += 30;
         },
         false},
        {"paused on target without a new picture stays", testing::filmRequest(0, 3600),
         [](ModelHarness& h) {
             // Pausing excuses the lack of new pictures, and 130 s, 5 s past the target, still
             // counts as on target.
             h.model->togglePlayPause();
             h.player().time = 130'000;
         },
         false},
        {"a demo item never switches",
         [] {
             // Setting testURL is what exempts the item. The engine is then left at 20 s, 105 s
             // from the target, which would make an ordinary film fall back.
             auto r = testing::filmRequest(0, 3600);
             r.testURL = "http://127.0.0.1:9/demo.mp4";
             return r;
         }(),
         [](ModelHarness& h) { showPlaying(h.player(), 20'000); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        auto& model = h.open(c.request);
        // Playback is under way at 10 s before the seek, so a row that adds no picture really
        // shows a standstill.
        showPlaying(h.player(), 10'000);
        h.tick();
        h.player().audioNames = {"VF", "VO"};
        // Index 1 is "VO", which must come back by name after a reopen.
        h.player().audioSelected = 1;
        ASSERT_TRUE(model.seek(125));
        h.clock.advance(1);
        c.meanwhile(h);
        h.clock.advance(1.9);
        EXPECT_EQ(h.playerCount(), 1u); // not before 3 s
        // Read before the check fires, because a reopen clears paused and keeps the wish in
        // pauseAfterOpening instead.
        const bool pausedBefore = model.paused();
        // 1 + 1.9 + 0.1 brings the clock to 3 s after the seek, when the check is due.
        h.clock.advance(0.1);
        EXPECT_EQ(h.playerCount(), c.reopened ? 2u : 1u);
        if (c.reopened) {
            EXPECT_TRUE(model.compatibleStream());
            // The reopen starts at the seek target, 125 s, and not at the place the engine had
            // reached.
            EXPECT_EQ(*h.player().address, "http://127.0.0.1:8765/api/stream/film:12?start=125");
            EXPECT_EQ(model.pauseAfterOpening(), pausedBefore);
            ASSERT_TRUE(model.restoreTracks());
            EXPECT_EQ(model.restoreTracks()->audio, "VO");
        }
        // The task ends whether or not it switched the stream.
        EXPECT_TRUE(model.seekTask().finished());
    }
}

// The first check is due at 3 s and the second at 5 s, as the second seek comes at 2 s. Without
// the cancel, the first would find the engine far from 125 s and reopen.
TEST(NativeMovieModelOperationsTest, ASecondSeekCancelsTheFirstCheck) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 3600));
    showPlaying(h.player(), 10'000);
    h.tick();
    model.seek(125);
    // Copied now, since seekTask() refers to the newer check after the next seek.
    auto first = model.seekTask();
    h.clock.advance(2);
    model.seek(300);
    EXPECT_TRUE(first.cancelled());
    showPlaying(h.player(), 300'500);
    h.clock.advance(1.5); // the first check would have fired here, 175 s away
    EXPECT_EQ(h.playerCount(), 1u);
    // Reaches 5 s, where the second check finds the engine half a second from 300 s and leaves it
    // alone.
    h.clock.advance(1.5);
    EXPECT_EQ(h.playerCount(), 1u);
    EXPECT_TRUE(model.seekTask().finished());
}

// The engine is still at 10 s when the player is replaced, 115 s from the target, so a check that
// survived would have cause to switch streams.
TEST(NativeMovieModelOperationsTest, CheckOfAReplacedPlayerDoesNothing) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 3600));
    showPlaying(h.player(), 10'000);
    h.tick();
    model.seek(125);
    auto check = model.seekTask();
    model.retryPlayback(); // a new player; the open cancels the check
    EXPECT_TRUE(check.cancelled());
    h.clock.advance(4);
    // The first player and the one from the retry; a third would mean that the old check had
    // acted.
    EXPECT_EQ(h.playerCount(), 2u);
    EXPECT_FALSE(model.compatibleStream());
}

TEST(NativeMovieModelOperationsTest, ACheckEndsQuietlyWhenTheModelIsGone) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 3600));
    showPlaying(h.player(), 10'000);
    h.tick();
    model.seek(125);
    // The handle must be copied before the reset, because the model reference dangles afterwards.
    auto check = model.seekTask();
    h.model.reset(); // without a stop: only the weak hold ends the check
    h.clock.advance(5);
    EXPECT_TRUE(check.finished());
    EXPECT_EQ(h.playerCount(), 1u);
}

// The model's paused state follows the request, not the engine, so the controls respond before a
// late pause takes effect.
TEST(NativeMovieModelOperationsTest, TogglePlayPause) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 3600));
    auto& player = h.player();
    player.deferPause = true; // like the bare engine: the pause lands later
    showPlaying(player, 100'000);
    h.tick();
    const double savedBefore = model.lastSave();
    // Moves the clock so that the save made by the pause gets a later time than the one from the
    // tick.
    h.clock.advance(0.2);
    const auto resets = h.aids->offerResets;

    model.togglePlayPause();
    EXPECT_EQ(player.pauseRequests, (std::vector<bool>{true}));
    EXPECT_TRUE(player.isPlaying()); // not applied yet
    EXPECT_TRUE(model.paused());     // taken from what was asked
    EXPECT_TRUE(model.diagnosticFlags().userPaused);
    EXPECT_GT(model.lastSave(), savedBefore);
    EXPECT_EQ(h.aids->offerResets, resets + 1);
    // Once the engine catches up, the tick must agree with the state already shown and not flip
    // it.
    player.applyPendingPause();
    h.tick();
    EXPECT_TRUE(model.paused());

    model.togglePlayPause();
    // Resuming is a play call on the same player. The count covers the player's whole life, so
    // opening it added none.
    EXPECT_EQ(player.playCalls, 1);
    EXPECT_FALSE(model.paused());
    EXPECT_FALSE(model.diagnosticFlags().userPaused);
    EXPECT_EQ(h.playerCount(), 1u);
}

// The engine ends one second short of 1800 s and the model treats that as the end. Toggling then
// opens a new player at 0 instead of resuming the finished one.
TEST(NativeMovieModelOperationsTest, TogglePlayPauseAfterTheEndPlaysAgainFromTheStart) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 1800));
    showPlaying(h.player(), 1'799'000, 1'800'000);
    h.tick();
    h.player().currentState = PlayerState::Ended;
    h.tick();
    ASSERT_TRUE(model.ended());
    model.togglePlayPause();
    EXPECT_EQ(h.playerCount(), 2u);
    EXPECT_EQ(model.request().start, 0);
    EXPECT_EQ(model.request().duration, 1800);
    EXPECT_FALSE(model.ended());
    // Starting over is not a resume, unlike the film retry below, which sets this target.
    EXPECT_FALSE(model.assistedResumeTarget());
}

TEST(NativeMovieModelOperationsTest, Retry) {
    {
        SCOPED_TRACE("live goes back to the live edge with fresh recovery");
        ModelHarness h;
        auto& model = h.open(testing::liveRequest());
        showPlaying(h.player(), 50'000);
        h.tick();
        // Makes sure there is something to clear, or the false expected after the retry would
        // prove nothing.
        ASSERT_TRUE(model.livePlayed());
        model.retryPlayback();
        EXPECT_EQ(model.request().start, 0);
        // Compared with a default-built value, so no attempt from before the retry may carry over.
        EXPECT_EQ(model.liveRecovery(), LivePlaybackRecovery{});
        EXPECT_FALSE(model.livePlayed());
        EXPECT_EQ(model.recoveryText(), "");
        EXPECT_EQ(h.aids->assistanceResets, 1);
        EXPECT_NE(h.player().address->find("?format=ts&alternate=0&session="), std::string::npos);
    }
    {
        SCOPED_TRACE("film reopens where it was");
        ModelHarness h;
        auto& model = h.open(testing::filmRequest(0, 3600));
        showPlaying(h.player(), 812'400);
        h.tick();
        h.player().currentState = PlayerState::Failed;
        h.tick();
        ASSERT_NE(model.error(), "");
        model.retryPlayback();
        // 812'400 ms is 812.4 s: the fraction survives here, although it is dropped from the
        // compatible address.
        EXPECT_EQ(model.request().start, 812.4);
        EXPECT_EQ(model.assistedResumeTarget(), 812.4);
        EXPECT_EQ(model.error(), "");
        EXPECT_EQ(h.playerCount(), 2u);
    }
    {
        SCOPED_TRACE("replay starts its format choice over");
        ModelHarness h;
        auto& model = h.open(testing::replayRequest(0, 3600));
        h.player().currentState = PlayerState::Failed;
        h.tick();
        // Fetched again because the first failure made the model open another player; this one
        // fails the fallback format.
        h.player().currentState = PlayerState::Failed;
        h.tick();
        ASSERT_TRUE(model.replayTriedAlternative());
        model.retryPlayback();
        EXPECT_TRUE(model.replayAlternative());
        EXPECT_FALSE(model.replayTriedAlternative());
        EXPECT_NE(h.player().address->find("format=ts"), std::string::npos);
    }
}

TEST(NativeMovieModelOperationsTest, StopPlayback) {
    {
        SCOPED_TRACE("film at 900 s");
        ModelHarness h;
        auto& model = h.open(testing::filmRequest(0, 3600));
        showPlaying(h.player(), 10'000);
        h.tick();
        // Leaves a check waiting, so that the stop has something to cancel.
        model.seek(900);
        auto check = model.seekTask();
        showPlaying(h.player(), 900'000);
        h.tick();
        const double savedBefore = model.lastSave();
        // Without this step the save made by the stop would carry the same time as the tick's
        // save.
        h.clock.advance(0.1);
        model.stopPlayback();
        EXPECT_GT(model.lastSave(), savedBefore);
        EXPECT_TRUE(model.pendingProgress());
        EXPECT_FALSE(model.timerRunning());
        // Released, yet still held by the model, so the position can be read after the stop.
        EXPECT_TRUE(h.players.wasReleased(&h.player()));
        EXPECT_EQ(model.player().get(), &h.player()); // still the stopping player
        EXPECT_EQ(model.position(), 900);
        EXPECT_TRUE(check.cancelled());
        EXPECT_EQ(model.seekTask(), check); // handle kept
        EXPECT_EQ(h.aids->assistanceClears, 1);
        // Goes well past the 3 s check; no player may appear and no timer may be left waiting.
        h.clock.advance(10);
        EXPECT_EQ(h.playerCount(), 1u);
        EXPECT_EQ(h.clock.pendingTimers(), 0u);
    }
    {
        // 900 s would be far enough for a film to be saved, so the missing report comes from the
        // channel being live.
        SCOPED_TRACE("live channel");
        ModelHarness h;
        auto& model = h.open(testing::liveRequest());
        showPlaying(h.player(), 900'000);
        h.tick();
        model.stopPlayback();
        EXPECT_FALSE(model.pendingProgress());
        EXPECT_FALSE(model.timerRunning());
        EXPECT_FALSE(model.statusTask());
        EXPECT_FALSE(model.recoveryTask());
    }
}

TEST(NativeMovieModelOperationsTest, AStoppedModelPlaysNoMore) {
    // Closures of the next-episode offer and self-checks may call in after
    // the window closed: nothing may open a player or send a report then.
    auto request = testing::seriesRequest(0, {1, 1});
    // The calls to try on a stopped model, one per fresh harness so that no row affects the next.
    struct Row {
        const char* name;
        std::function<void(NativeMovieModel&)> call;
    } rows[] = {
        {"seek", [](NativeMovieModel& m) { EXPECT_FALSE(m.seek(600)); }},
        {"compatible reopen", [](NativeMovieModel& m) { m.reopenCompatible(600); }},
        {"play or pause", [](NativeMovieModel& m) { m.togglePlayPause(); }},
        {"retry", [](NativeMovieModel& m) { m.retryPlayback(); }},
        {"next episode", [](NativeMovieModel& m) { m.playEpisode(+1); }},
        {"save", [](NativeMovieModel& m) { m.saveProgress(); }},
        {"stop again", [](NativeMovieModel& m) { m.stopPlayback(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModelHarness h;
        auto& model = h.open(request);
        // 900 s is past the 15 s limit for saving, so the position alone would not hold back a
        // further report.
        showPlaying(h.player(), 900'000);
        h.tick();
        model.stopPlayback();
        auto lastReport = model.pendingProgress();
        row.call(model);
        h.clock.advance(5);
        EXPECT_EQ(h.playerCount(), 1u);
        // The same handle as right after the stop: no newer report has replaced it.
        EXPECT_EQ(model.pendingProgress(), lastReport);
        // A move to the next episode would have changed the key.
        EXPECT_EQ(model.request().key, request.key);
        EXPECT_FALSE(model.timerRunning());
    }
}

// One row of the save table. Where sent is false, neither the save on the tick nor the explicit
// one may produce a report.
struct SaveCase {
    const char* name;
    NativeMovieRequest request;
    double position; // engine time in seconds
    // Whether a picture is shown before the tick; a time without a picture does not start a
    // replay.
    bool started;
    bool sent;
};

// Sets a known duration, so that being a demo is what blocks the save and not an unknown length.
NativeMovieRequest demoFilm() {
    auto request = *NativeMovieRequest::demo("demo-sintel");
    request.duration = 3600;
    return request;
}

NativeMovieRequest withToken(std::string token) {
    auto request = testing::filmRequest(0, 3600);
    request.token = std::move(token);
    return request;
}

// The limit is inclusive: 14'900 ms is refused and 15'000 ms is sent. A token with a line break or
// control character blocks the report, since it could not go into a request header intact; a tab
// is allowed there.
TEST(NativeMovieModelOperationsTest, SaveGuards) {
    const SaveCase cases[] = {
        {"14.9 s is too early", testing::filmRequest(0, 3600), 14.9, true, false},
        {"15.0 s is sent", testing::filmRequest(0, 3600), 15.0, true, true},
        {"unknown duration", testing::filmRequest(0, 0), 100, true, false},
        {"live", testing::liveRequest(), 100, true, false},
        {"demo", demoFilm(), 100, true, false},
        {"empty progress key",
         [] {
             auto r = testing::filmRequest(0, 3600);
             r.progressKey.clear();
             return r;
         }(),
         100, true, false},
        {"replay not started", testing::replayRequest(100, 3600), 100, false, false},
        {"replay started", testing::replayRequest(100, 3600), 100, true, true},
        {"replay at its very end", testing::replayRequest(3600, 3600), 3600, true, true},
        {"token with a line feed", withToken("abc\r\nX-Evil: 1"), 100, true, false},
        {"token with a control character", withToken(std::string("abc\x01", 4)), 100, true, false},
        {"token with a tab is a valid header", withToken("abc\tdef"), 100, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        auto& model = h.open(c.request);
        if (c.started) {
            // Length 0 keeps the engine from offering a duration; the helper's default hour would
            // undermine the row with an unknown one.
            showPlaying(h.player(), static_cast<std::int64_t>(c.position * 1000), 0);
            h.tick(); // the first tick saves, as no report was made yet
        } else {
            // Sets the time alone, without a picture, so the replay at 100 s remains not started.
            h.player().time = static_cast<std::int64_t>(c.position * 1000);
            h.tick();
        }
        if (c.request.isReplay() && c.started) {
            // Replays keep the position of their own clock: put it where the case says.
            EXPECT_EQ(model.position(), std::min(c.request.start, 3600.0));
        }
        // An explicit save must obey the same guards as the save made by the tick.
        model.saveProgress();
        EXPECT_EQ(static_cast<bool>(model.pendingProgress()), c.sent);
    }
}

} // namespace
} // namespace aurelune
