/*
 * Drives the movie model with a fake media player and a hand-moved clock, and checks what its
 * half-second tick decides: position, seeks, saves, time-outs, live recovery, end of item and
 * reopening. A scenario opens a request, sets the fake engine's state, time or picture counts,
 * ticks, then reads the model and the harness's records. That order matters, because a tick judges
 * the engine as it stands at that moment. Time limits are often probed twice: runUntil stops
 * exactly on the limit, where nothing may happen yet, and one more tick crosses it.
 */
#include "support/ModelHarness.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;
using testing::ModelHarness;

// One named situation. The name only labels failures; the function receives a harness that nothing
// has been opened on yet, so it must set preferences and open a request itself.
struct Scenario {
    const char* name;
    // Returns void, as gtest requires of a function that uses ASSERT macros. A failed ASSERT
    // therefore leaves this scenario only, and the following ones still run.
    std::function<void(ModelHarness&)> run;
};

// Runs the scenarios in order, each with its own harness, so players, saved preferences, clock and
// recorded calls cannot leak from one into the next.
void runScenarios(std::initializer_list<Scenario> scenarios) {
    for (const auto& scenario : scenarios) {
        // Adds the scenario's name to failures raised inside the lambda, which would otherwise
        // show only a line shared by no readable label.
        SCOPED_TRACE(scenario.name);
        ModelHarness h;
        scenario.run(h);
    }
}

// Saves a startup preference. The scenarios call it before open, so the model opens with the value
// in place. A failed ASSERT here ends only this helper; the caller goes on, though the test is
// marked as failed.
void useStartup(testing::ModelServices& h, std::int64_t startupMs) {
    ASSERT_TRUE(
        PlaybackPreferences::normalized(startupMs, 30000, EpisodeAdvance::Series).save(h.defaults));
}

// Pictures advance by one per tick from now on, with the engine's time.
void playFor(ModelHarness& h, int ticks, std::int64_t timeMs, std::int64_t stepMs = 500) {
    // Taken once for the whole run. If a tick makes the model open another player, later rounds
    // would still feed the earlier one, so scenarios that expect a reopening play a single tick
    // and then call this again.
    auto& player = h.player();
    for (int i = 0; i < ticks; ++i) {
        // The first tick sees timeMs itself and the step is added afterwards: playFor(h, 2,
        // 29'200) shows 29.2 s and then 29.7 s. A step of 0 gives new pictures under a frozen
        // engine time.
        player.showPictures(player.stats.displayedPictures + 1, timeMs);
        timeMs += stepMs;
        h.tick();
    }
}

// The two texts tell the failure paths apart: this one for an opening that takes too long, the
// other for an engine that reports failure. They are compared in full, so a change of wording in
// the model must be repeated here.
const char* const timeoutText = "Le flux met trop de temps à répondre. Réessayez.";
const char* const failureText = "La vidéo ne peut pas être ouverte. Réessayez.";

// Covers the time before and around the first picture: where a film resumes, how long it may take
// to open, and what an engine failure shows.
TEST(NativeMovieModelTickTest, Opening) {
    runScenarios({
        {"film resumed at 600 publishes the target and seeks there at the first picture",
         [](ModelHarness& h) {
             // The start is in seconds while the fake engine counts in milliseconds, so a resume
             // at 600 must appear as a seek to 600'000.
             auto& model = h.open(testing::filmRequest(600));
             auto& player = h.player();
             player.length = 3'600'000;
             player.playing = true;
             player.currentState = PlayerState::Playing;
             player.time = 5000;
             // The engine already claims to be playing, but no picture has been shown. The model
             // must neither count the film as started nor believe the engine's time.
             h.tick();
             EXPECT_EQ(model.position(), 600); // not the engine's 5 s
             EXPECT_FALSE(model.started());
             // The first picture is the trigger: with the length known, the same tick issues the
             // seek, clears the resume target and ends loading.
             player.showPictures(1, 5500);
             h.tick();
             EXPECT_EQ(player.seeks, (std::vector<std::int64_t>{600'000}));
             EXPECT_FALSE(model.assistedResumeTarget());
             EXPECT_EQ(model.position(), 600);
             EXPECT_TRUE(model.started());
             EXPECT_FALSE(model.loading());
             EXPECT_TRUE(model.seekTask());
         }},
        {"resume waits for the duration instead of losing its target",
         [](ModelHarness& h) {
             auto& model = h.open(testing::filmRequest(600));
             auto& player = h.player();
             player.showPictures(1, 500); // no length known yet
             h.tick();
             // Without a length no seek is issued, but the target stays, so a later tick can still
             // use it. The position keeps showing 600 meanwhile, though the film already counts as
             // started.
             EXPECT_TRUE(player.seeks.empty());
             EXPECT_EQ(model.assistedResumeTarget(), 600.0);
             EXPECT_EQ(model.position(), 600);
             EXPECT_TRUE(model.started());
             // The length arrives together with the second picture, and that tick performs the
             // seek that was held back.
             player.length = 3'600'000;
             player.showPictures(2, 1000);
             h.tick();
             EXPECT_EQ(player.seeks, (std::vector<std::int64_t>{600'000}));
             EXPECT_FALSE(model.assistedResumeTarget());
             // The next report carries the resumed position, not the engine's start.
             player.showPictures(3, 600'500);
             h.tick();
             EXPECT_TRUE(model.pendingProgress());
             EXPECT_EQ(model.position(), 600.5);
         }},
        {"film never starting times out after 30 s with a 1.5 s startup",
         [](ModelHarness& h) {
             useStartup(h, 1500);
             auto& model = h.open(testing::filmRequest());
             h.runUntil(30);
             // At exactly 30 s the film is still loading; the limit must be exceeded, which the
             // tick at 30.5 s does.
             EXPECT_TRUE(model.loading());
             EXPECT_EQ(model.error(), "");
             h.tick();
             EXPECT_EQ(model.error(), timeoutText);
             EXPECT_FALSE(model.loading());
             // Stopped without blocking: the engine's stop goes to its worker.
             EXPECT_EQ(h.player().stopCalls, 1);
             // Twenty more ticks after the time-out must not stop the player again.
             h.runUntil(40);
             EXPECT_EQ(h.player().stopCalls, 1);
         }},
        {"film never starting times out after 45 s with a 30 s startup",
         [](ModelHarness& h) {
             useStartup(h, 30000);
             auto& model = h.open(testing::filmRequest());
             // A longer startup preference moves the limit: at 45 s, well past the 30 s that apply
             // with a 1.5 s startup, the film is still allowed to load.
             h.runUntil(45);
             EXPECT_TRUE(model.loading());
             h.tick();
             EXPECT_EQ(model.error(), timeoutText);
             EXPECT_EQ(h.player().stopCalls, 1);
         }},
        {"engine failure shows its error on a film",
         [](ModelHarness& h) {
             auto& model = h.open(testing::filmRequest());
             h.player().currentState = PlayerState::Failed;
             h.tick();
             EXPECT_EQ(model.error(), failureText);
             EXPECT_FALSE(model.loading());
             // A film gets no second attempt in another format, unlike the replays below, so the
             // player count stays at one.
             EXPECT_EQ(h.playerCount(), 1u);
         }},
    });
}

// Covers the switch to the other format and the replay clock. A replay's position is the second at
// which the backend's stream begins plus what has been played, so these cases hinge on where the
// engine really started.
TEST(NativeMovieModelTickTest, Replays) {
    runScenarios({
        {"a failing replay tries the other format once",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(125));
             // The first failure is not shown to the user: the model opens a second player on the
             // other format and leaves the error empty.
             h.player().currentState = PlayerState::Failed;
             h.tick();
             ASSERT_EQ(h.playerCount(), 2u);
             EXPECT_NE(h.player().address->find("?start=125&format=m3u8"), std::string::npos);
             EXPECT_TRUE(model.replayTriedAlternative());
             EXPECT_EQ(model.error(), "");
             // player() now returns the second player, so this fails the alternative as well. With
             // both formats tried, the error appears and no third player is made.
             h.player().currentState = PlayerState::Failed;
             h.tick();
             EXPECT_EQ(h.playerCount(), 2u);
             EXPECT_EQ(model.error(), failureText);
             EXPECT_FALSE(model.loading());
         }},
        {"a replay without picture switches after 8 s with a 1.5 s startup",
         [](ModelHarness& h) {
             useStartup(h, 1500);
             h.open(testing::replayRequest(60));
             h.runUntil(8);
             // One player at 8 s and two at 8.5 s: a missing picture leads to the same switch of
             // format as an outright failure.
             EXPECT_EQ(h.playerCount(), 1u);
             h.tick();
             EXPECT_EQ(h.playerCount(), 2u);
         }},
        {"a replay without picture switches after 10 s with a 5 s startup",
         [](ModelHarness& h) {
             useStartup(h, 5000);
             h.open(testing::replayRequest(60));
             h.runUntil(10);
             EXPECT_EQ(h.playerCount(), 1u);
             h.tick();
             EXPECT_EQ(h.playerCount(), 2u);
             EXPECT_NE(h.player().address->find("format=m3u8"), std::string::npos);
         }},
        {"a replay of unknown duration stays at 0 and saves nothing",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630, 0));
             // Sixty ticks are 30 s of advancing pictures with a believable engine time, yet
             // without a duration the position stays at 0 and no progress is left waiting to be
             // sent.
             playFor(h, 60, 630'000);
             EXPECT_EQ(model.position(), 0);
             EXPECT_FALSE(model.pendingProgress());
         }},
        {"a replay position follows the wall clock while pictures advance",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(600));
             // The engine starts counting at the backend's offset, 0 here.
             playFor(h, 1, 0);
             EXPECT_EQ(model.position(), 600);
             playFor(h, 4, 500, 3000); // the engine runs fast: only 0.5 s per tick counts
             // The engine claims 3 s per tick over four ticks, but the position gains only the
             // elapsed time: 600 + 4 x 0.5 = 602.
             EXPECT_DOUBLE_EQ(model.position(), 602);
             EXPECT_EQ(model.duration(), 3600);
         }},
        // From 630 the backend starts at 600 and the engine is asked to skip 30 s.
        {"a replay whose engine skipped to its start keeps its clock",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630));
             // An engine time of 30 s on a stream that begins at 600 gives 630, so the skip has
             // worked and no seek of either kind may follow.
             playFor(h, 1, 30'000);
             EXPECT_TRUE(h.player().seeks.empty());
             EXPECT_TRUE(h.player().fractionSeeks.empty());
             EXPECT_EQ(model.position(), 630);
         }},
        {"a replay whose engine began just short of its start counts from the picture",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630));
             // The pictures come at 29.2 s and 29.7 s, short of the wanted 30 s. That is close
             // enough to need no seek, but the position must be the true 600 + 29.7 = 629.7 and
             // not a rounded 630.
             playFor(h, 2, 29'200);
             EXPECT_TRUE(h.player().seeks.empty());
             EXPECT_TRUE(h.player().fractionSeeks.empty());
             EXPECT_DOUBLE_EQ(model.position(), 629.7);
             playFor(h, 2, 30'200);
             EXPECT_DOUBLE_EQ(model.position(), 630.7);
         }},
        {"a seekable replay of known length that ignored the skip is sought there",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630));
             h.player().length = 3'000'000;
             // An engine time of 0 shows that the skip was ignored. The model asks for 30'000 ms
             // within the stream, which is 630 - 600, and already reports 630 while the seek is
             // under way.
             playFor(h, 1, 0);
             EXPECT_EQ(h.player().seeks, std::vector<std::int64_t>{30'000});
             EXPECT_EQ(model.position(), 630);
             // The seek has landed and four ticks run from 30.5 s to 32.0 s, hence 600 + 32 = 632.
             // The seek must not be repeated.
             playFor(h, 4, 30'500);
             EXPECT_DOUBLE_EQ(model.position(), 632);
             EXPECT_EQ(h.player().seeks.size(), 1u);
         }},
        {"a seek to the start that lands late counts from the picture it lands on",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630));
             h.player().length = 3'000'000;
             playFor(h, 1, 0);
             playFor(h, 3, 0, 0); // the old pictures go on while the engine seeks
             // The engine's time stands still meanwhile: the clock runs on
             // by one step at most.
             EXPECT_EQ(model.position(), 630.75);
             // The landing picture replaces the estimate, so the position falls back from 630.75
             // to the true 630 rather than keeping the time spent waiting.
             playFor(h, 1, 30'000);
             EXPECT_EQ(model.position(), 630);
             playFor(h, 2, 30'500);
             EXPECT_EQ(model.position(), 631);
             EXPECT_EQ(h.player().seeks.size(), 1u);
         }},
        {"a seekable replay of unknown length is sought by the share of what is left",
         [](ModelHarness& h) {
             h.open(testing::replayRequest(630));
             playFor(h, 1, 0);
             EXPECT_TRUE(h.player().seeks.empty());
             ASSERT_EQ(h.player().fractionSeeks.size(), 1u);
             // With no engine length the seek is a fraction. The item lasts 3600 s and the stream
             // begins at 600, so 3000 s are left, and skipping 30 of them is 0.01.
             EXPECT_DOUBLE_EQ(h.player().fractionSeeks[0], 30.0 / 3000.0);
         }},
        {"a seek to the start that is not carried out lets the clock count from the minute",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630));
             // The engine reports 0, 0.5, 1.0 and 1.5 s, so it has not moved to 30 s. For now the
             // model trusts its request and counts 630 + 3 x 0.5 = 631.5.
             playFor(h, 4, 0);
             EXPECT_EQ(model.position(), 631.5) << "the seek may still come";
             // Two seconds after the request the engine is still near the start. The model gives
             // the seek up and counts from the stream's beginning: 600 + 2 = 602, a deliberate
             // step back to what is on screen.
             playFor(h, 1, 2'000);
             EXPECT_EQ(model.position(), 602);
             playFor(h, 2, 2'500);
             EXPECT_EQ(model.position(), 603);
             EXPECT_EQ(h.player().fractionSeeks.size(), 1u);
         }},
        {"a replay that cannot seek counts from the minute on screen at once",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(630));
             // Set before the first tick, because that tick is the one that decides whether to
             // seek. Here no request is made, and the position is at once 600 + 0.24.
             h.player().seekable = false;
             playFor(h, 1, 240);
             EXPECT_DOUBLE_EQ(model.position(), 600.24);
             playFor(h, 4, 740);
             EXPECT_DOUBLE_EQ(model.position(), 602.24);
             EXPECT_TRUE(h.player().seeks.empty());
             EXPECT_TRUE(h.player().fractionSeeks.empty());
         }},
    });
}

// Covers when a live channel goes to recovery: no first picture, pictures that stop, or a failed
// engine. The harness notes the time of each recovery start, which is compared with the time of
// opening.
TEST(NativeMovieModelTickTest, LiveWatchdog) {
    runScenarios({
        {"no picture within 20 s with a 1.5 s startup",
         [](ModelHarness& h) {
             useStartup(h, 1500);
             h.open(testing::liveRequest());
             h.runUntil(20);
             EXPECT_TRUE(h.recoveryStarts.empty());
             h.tick();
             ASSERT_FALSE(h.recoveryStarts.empty());
             // The exact time pins the limit from both sides: nothing at 20.0 s, recovery on the
             // next tick.
             EXPECT_EQ(h.recoveryStarts.front() - h.opened, 20.5);
         }},
        {"no picture within 25 s with a 10 s startup",
         [](ModelHarness& h) {
             useStartup(h, 10000);
             h.open(testing::liveRequest());
             // A 10 s startup preference raises the limit for the first picture from 20 s to 25 s.
             h.runUntil(25);
             EXPECT_TRUE(h.recoveryStarts.empty());
             h.tick();
             EXPECT_EQ(h.recoveryStarts.size(), 1u);
         }},
        {"pictures frozen for more than 15 s",
         [](ModelHarness& h) {
             auto& model = h.open(testing::liveRequest());
             playFor(h, 10, 0); // last new picture at 5.0 s
             EXPECT_TRUE(model.livePlayed());
             // 20 s is exactly 15 s after the last new picture, which is still tolerated; the tick
             // at 20.5 s makes it 15.5 s.
             h.runUntil(20);
             EXPECT_TRUE(h.recoveryStarts.empty());
             h.tick();
             ASSERT_EQ(h.recoveryStarts.size(), 1u);
             EXPECT_EQ(h.recoveryStarts.front() - h.opened, 20.5);
         }},
        {"a paused channel is left alone; resuming restarts the stall clock",
         [](ModelHarness& h) {
             auto& model = h.open(testing::liveRequest());
             playFor(h, 10, 0);
             // Moves the clock without a tick, so the pause falls between two ticks, at 5.2 s.
             h.clock.advance(0.2);
             model.togglePlayPause();
             EXPECT_TRUE(model.paused());
             h.runUntil(60);
             EXPECT_TRUE(h.recoveryStarts.empty());
             h.clock.advance(0.2); // 60.2 s
             model.togglePlayPause();
             EXPECT_FALSE(model.paused());
             // At 75 s only 14.8 s have passed since resuming, and at 75.5 s it is 15.3 s. If the
             // stall clock still ran from the last picture at 5.0 s, the first tick after resuming
             // would already start recovery.
             h.runUntil(75);
             EXPECT_TRUE(h.recoveryStarts.empty());
             h.tick();
             ASSERT_EQ(h.recoveryStarts.size(), 1u);
             EXPECT_EQ(h.recoveryStarts.front() - h.opened, 75.5);
         }},
        {"a failed live player goes to recovery at once",
         [](ModelHarness& h) {
             h.open(testing::liveRequest());
             h.player().currentState = PlayerState::Failed;
             // One tick is enough: a reported failure does not wait for any of the picture limits.
             h.tick();
             EXPECT_EQ(h.recoveryStarts.size(), 1u);
             EXPECT_EQ(h.aids->stallNotes, 1);
         }},
        {"a still picture plays on while decoded pictures grow",
         [](ModelHarness& h) {
             h.open(testing::liveRequest());
             playFor(h, 2, 0);
             auto& player = h.player();
             for (int i = 0; i < 40; ++i) { // 20 s, the same picture on screen
                 // Only the decoded count grows. Forty ticks exceed the 15 s freeze limit, so this
                 // fails if the watchdog looks at displayed pictures alone.
                 player.stats.decodedPictures += 5;
                 h.tick();
             }
             EXPECT_TRUE(h.recoveryStarts.empty());
             EXPECT_EQ(h.aids->stallNotes, 0);
         }},
        {"neither count moving for 15.5 s is a freeze",
         [](ModelHarness& h) {
             h.open(testing::liveRequest());
             playFor(h, 2, 0); // last advance at 1.0 s
             h.player().stats.decodedPictures = 40;
             // The rise in decoded pictures counts as an advance, so the freeze is measured from
             // 1.5 s and not from the last shown picture at 1.0 s. It is 15.0 s long at 16.5 s and
             // 15.5 s long at 17 s.
             h.tick(); // 1.5 s
             h.runUntil(16.5);
             EXPECT_TRUE(h.recoveryStarts.empty());
             h.tick();
             ASSERT_EQ(h.recoveryStarts.size(), 1u);
             EXPECT_EQ(h.recoveryStarts.front() - h.opened, 17);
         }},
        {"a paused still picture is left alone",
         [](ModelHarness& h) {
             auto& model = h.open(testing::liveRequest());
             playFor(h, 2, 0);
             model.togglePlayPause();
             h.runUntil(60);
             EXPECT_TRUE(h.recoveryStarts.empty());
         }},
    });
}

TEST(NativeMovieModelTickTest, ALiveChannelThatNeverStartsGoesToRecoveryNotToTheTimeOut) {
    ModelHarness h;
    useStartup(h, 1500);
    auto& model = h.open(testing::liveRequest());
    h.runUntil(20.5);
    ASSERT_EQ(h.recoveryStarts.size(), 1u);
    EXPECT_TRUE(model.recoveryTask());
    EXPECT_EQ(model.recoveryText(), "Reprise du direct…");
    EXPECT_TRUE(model.loading());
    // Once recovery has taken over, the periodic tick must be off; otherwise the watchdog or the
    // opening limit could act a second time on the same stopped player.
    EXPECT_FALSE(model.timerRunning());
    // Stopped without blocking, and kept until the next open replaces it.
    EXPECT_EQ(h.player().stopCalls, 1);
    EXPECT_EQ(h.playerCount(), 1u);
    EXPECT_FALSE(h.players.wasReleased(&h.player()));
    // The tick is off: the opening time-out of 30 s never comes.
    h.runUntil(31);
    EXPECT_EQ(model.error(), "");
    EXPECT_EQ(h.recoveryStarts.size(), 1u);
    model.stopPlayback();
}

// Covers what happens when the engine reports its end: whether it counts as the item's end, and
// which episode is then offered. An end is believed only close to a known duration.
TEST(NativeMovieModelTickTest, EndOfItem) {
    runScenarios({
        {"an episode ending 1.5 s before its duration offers the next one",
         [](ModelHarness& h) {
             auto& model = h.open(testing::seriesRequest(0, {1, 1, 2}));
             model.setWindowActive(true);
             auto& player = h.player();
             player.length = 1'800'000;
             // 1'798'500 of 1'800'000 ms leaves 1.5 s, near enough to count as finished; the case
             // below shows that 2.1 s is too much.
             playFor(h, 1, 1'798'500);
             player.currentState = PlayerState::Ended;
             player.playing = false;
             const double savedBefore = model.lastSave();
             h.tick();
             EXPECT_TRUE(model.ended());
             // The position is raised to the full duration, not left at the last reported 1798.5
             // s, and that end is saved.
             EXPECT_EQ(model.position(), 1800);
             EXPECT_GT(model.lastSave(), savedBefore);
             EXPECT_EQ(h.aids->assistanceClears, 1);
             ASSERT_EQ(h.aids->offers.size(), 1u);
             const auto& offer = h.aids->offers[0];
             EXPECT_EQ(offer.title, "Épisode 2");
             EXPECT_EQ(offer.subtitle, "");
             EXPECT_EQ(offer.artwork, "http://127.0.0.1:8765/artwork/e2.png");
             EXPECT_TRUE(offer.automatic);
             EXPECT_TRUE(offer.automaticAdvanceAllowed());
             // The permission is a function asked at the moment of advancing, so leaving the
             // application after the offer was made still blocks the automatic advance.
             h.applicationActive = false;
             EXPECT_FALSE(offer.automaticAdvanceAllowed());
             h.applicationActive = true;

             offer.play();
             EXPECT_EQ(model.request().key, "serie:5:2");
             EXPECT_EQ(model.request().progressKey, "serie:5:2");
             EXPECT_EQ(model.request().title, "Épisode 2");
             EXPECT_EQ(model.request().start, 0);
             EXPECT_EQ(h.playerCount(), 2u);
             // The first offer belongs to the episode that has been left.
             EXPECT_FALSE(offer.automaticAdvanceAllowed());
             // Playing an offer that no longer matches the current episode does nothing, so a late
             // or repeated call cannot open a third player.
             offer.play();
             EXPECT_EQ(h.playerCount(), 2u);
         }},
        {"the season rule refuses going to another season",
         [](ModelHarness& h) {
             ASSERT_TRUE(PlaybackPreferences::normalized(1500, 30000, EpisodeAdvance::Season)
                             .save(h.defaults));
             // Starts on the second of three episodes, the last one of season 1, so the next
             // episode lies in season 2.
             auto& model = h.open(testing::seriesRequest(1, {1, 1, 2}));
             model.setWindowActive(true);
             h.player().length = 1'800'000;
             playFor(h, 1, 1'799'000);
             h.player().currentState = PlayerState::Ended;
             h.tick();
             ASSERT_EQ(h.aids->offers.size(), 1u);
             // The next episode is still offered; only going there by itself is refused. The
             // automatic field holds the answer from when the offer was made, whereas the function
             // beside it gives the current one.
             EXPECT_FALSE(h.aids->offers[0].automatic);
             EXPECT_FALSE(h.aids->offers[0].automaticAdvanceAllowed());
             // The rule is read afresh at each call.
             ASSERT_TRUE(PlaybackPreferences::normalized(1500, 30000, EpisodeAdvance::Series)
                             .save(h.defaults));
             EXPECT_TRUE(h.aids->offers[0].automaticAdvanceAllowed());
         }},
        {"ending 2.1 s before the duration is no end",
         [](ModelHarness& h) {
             auto& model = h.open(testing::seriesRequest(0, {1, 1}));
             h.player().length = 1'800'000;
             playFor(h, 1, 1'797'900);
             h.player().currentState = PlayerState::Ended;
             h.tick();
             // An engine that stops this early may simply have lost its stream, so the model must
             // not mark the episode as watched to the end.
             EXPECT_FALSE(model.ended());
             EXPECT_TRUE(h.aids->offers.empty());
         }},
        {"the last episode ends without an offer",
         [](ModelHarness& h) {
             auto& model = h.open(testing::seriesRequest(1, {1, 1}));
             h.player().length = 1'800'000;
             playFor(h, 1, 1'799'000);
             h.player().currentState = PlayerState::Ended;
             h.tick();
             EXPECT_TRUE(model.ended());
             EXPECT_TRUE(h.aids->offers.empty());
         }},
        {"an item of unknown duration never ends",
         [](ModelHarness& h) {
             auto& model = h.open(testing::filmRequest());
             playFor(h, 4, 100'000);
             h.player().currentState = PlayerState::Ended;
             // No length was ever reported, so there is nothing to compare the end with, and the
             // model keeps refusing it over many ticks.
             h.runUntil(10);
             EXPECT_FALSE(model.ended());
         }},
    });
}

// Checks the clock of a stream reopened at 300 s. The position is 300 plus the larger of the
// engine's time and the model's own count of elapsed time, as long as pictures keep coming.
TEST(NativeMovieModelTickTest, CompatibleStreamClock) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 3600));
    model.reopenCompatible(300);
    // Taken after reopening, which creates a new player; an earlier reference would feed the one
    // that was left.
    auto& player = h.player();
    player.length = 100'000; // the stream's own length is not the item's
    double last = 0;
    for (int i = 0; i < 30; ++i) {
        // The engine's time is stuck at 12 s while pictures advance, so the position starts at 300
        // + 12 = 312 and has to grow from the clock alone.
        player.showPictures(player.stats.displayedPictures + 1, 12'000);
        h.tick();
        EXPECT_GE(model.position(), 312);
        if (i > 0) {
            // One tick is worth 0.5 s; the margin bounds how far the position may jump between two
            // ticks.
            EXPECT_LE(model.position() - last, 0.75);
        }
        last = model.position();
    }
    EXPECT_DOUBLE_EQ(model.position(), 326.5); // the 12 s floor, then 0.5 s per tick
    EXPECT_EQ(model.duration(), 3600);
    // The engine's time is a floor.
    player.showPictures(player.stats.displayedPictures + 1, 40'000);
    h.tick();
    // The engine is now ahead of the clock's estimate, 300 + 40 against about 327, so the position
    // jumps forward to it.
    EXPECT_EQ(model.position(), 340);
    // Without new pictures the clock runs on for less than 1.5 s, then stops.
    h.tick(4);
    // These four ticks end 0.5, 1.0, 1.5 and 2.0 s after the last picture. Only the first two
    // count, hence 340 + 2 x 0.5 = 341.
    EXPECT_EQ(model.position(), 341);
    h.tick(4);
    EXPECT_EQ(model.position(), 341);
}

// Checks that the 15 s between periodic saves are counted from the last save of whatever cause, so
// that a pause moves all later ones.
TEST(NativeMovieModelTickTest, PeriodicSaveFollowsTheLastSave) {
    ModelHarness h;
    auto& model = h.open(testing::filmRequest(0, 3600));
    std::vector<double> saves;
    double seen = model.lastSave();
    // Notes a save by the change of its time, so it must run after each step that may save; two
    // saves between calls would be seen as one.
    auto noteSave = [&] {
        if (model.lastSave() != seen) {
            seen = model.lastSave();
            saves.push_back(seen - h.opened);
        }
    };
    auto& player = h.player();
    player.length = 3'600'000;
    for (int i = 0; i < 74; ++i) { // up to 37.0 s
        player.showPictures(player.stats.displayedPictures + 1, 100'000 + i * 500);
        h.tick();
        noteSave();
    }
    h.clock.advance(0.2); // 37.2 s: the user pauses, which saves
    model.togglePlayPause();
    noteSave();
    model.togglePlayPause();
    // Forty ticks reach 57.0 s: past the save at 52.5 s but short of another 15 s, so exactly one
    // periodic save follows the pause. It falls due at 52.2 s and happens on the next half-second
    // tick.
    for (int i = 0; i < 40; ++i) {
        player.showPictures(player.stats.displayedPictures + 1, 140'000 + i * 500);
        h.tick();
        noteSave();
    }
    // Not on a 15 s grid (45.5): 15 s after the pause's save.
    const std::vector<double> expected{0.5, 15.5, 30.5, 37.2, 52.5};
    ASSERT_EQ(saves.size(), expected.size());
    for (std::size_t i = 0; i < saves.size(); ++i) {
        // The values are differences of clock readings, so they are compared with a tolerance.
        EXPECT_NEAR(saves[i], expected[i], 1e-6);
    }
}

// Covers the actions that the playback aid can hand to the model. An action is queued first and
// takes effect in the next tick, after that tick has read the engine's time.
TEST(NativeMovieModelTickTest, Assistance) {
    const std::string interrupted = "La vidéo reste interrompue. Votre position est conservée. "
                                    "Vous pouvez réessayer ou revenir à la fiche.";
    runScenarios({
        {"a reconnect of a film resumes at the position",
         [](ModelHarness& h) {
             auto& model = h.open(testing::filmRequest(0, 3600));
             h.player().length = 3'600'000;
             h.player().audioNames = {"VF"};
             h.player().audioSelected = 0;
             playFor(h, 2, 100'000);
             h.aids->assistance.push_back(AssistanceAction::Reconnect);
             // This tick brings the position to 101 s and then reopens there, which is why the new
             // request starts at 101 and not at the 100.5 s of the tick before.
             playFor(h, 1, 101'000);
             ASSERT_EQ(h.playerCount(), 2u);
             EXPECT_EQ(model.request().start, 101);
             EXPECT_EQ(model.assistedResumeTarget(), 101.0);
             // The chosen audio track is remembered by name, to be selected again on the new
             // player.
             ASSERT_TRUE(model.restoreTracks());
             EXPECT_EQ(model.restoreTracks()->audio, "VF");
             EXPECT_TRUE(model.pendingProgress());
             // The new player knows no length yet. It has to be set again, because the resume seek
             // waits for it.
             h.player().length = 3'600'000;
             playFor(h, 1, 0);
             EXPECT_EQ(h.player().seeks, (std::vector<std::int64_t>{101'000}));
         }},
        {"a reconnect of a replay sets no seek target and reopens once",
         [](ModelHarness& h) {
             auto& model = h.open(testing::replayRequest(600));
             playFor(h, 5, 0);
             h.aids->assistance.push_back(AssistanceAction::Reconnect);
             playFor(h, 1, 2500);
             ASSERT_EQ(h.playerCount(), 2u);
             EXPECT_FALSE(model.assistedResumeTarget());
             EXPECT_GT(model.request().start, 600);
             // The engine skips the rest of the minute itself.
             EXPECT_EQ(h.player().options.back().rfind(":start-time=", 0), 0u);
             playFor(h, 4, 0);
             // Four more ticks without a third player show that the action was used up and does
             // not reopen again.
             EXPECT_EQ(h.playerCount(), 2u);
             EXPECT_TRUE(h.player().seeks.empty());
         }},
        {"a reconnect of the compatible stream sets no seek target and reopens once",
         [](ModelHarness& h) {
             auto& model = h.open(testing::filmRequest(0, 3600));
             model.reopenCompatible(300);
             playFor(h, 4, 0);
             h.aids->assistance.push_back(AssistanceAction::Reinforce);
             // The second player came from reopenCompatible, so the reinforcement makes the third.
             // The position goes into the address instead of a seek: 300 + 2 = 302.
             playFor(h, 1, 2000);
             ASSERT_EQ(h.playerCount(), 3u);
             EXPECT_FALSE(model.assistedResumeTarget());
             EXPECT_NE(h.player().address->find("api/stream/film:12?start=302"), std::string::npos);
             playFor(h, 4, 0);
             EXPECT_EQ(h.playerCount(), 3u);
             EXPECT_TRUE(h.player().seeks.empty());
         }},
        {"a reconnect of a live channel goes back to the live edge",
         [](ModelHarness& h) {
             auto& model = h.open(testing::liveRequest());
             playFor(h, 3, 50'000);
             h.aids->assistance.push_back(AssistanceAction::Reconnect);
             playFor(h, 1, 51'500);
             ASSERT_EQ(h.playerCount(), 2u);
             // The engine's 51.5 s mean nothing on a live channel, so they must not be carried
             // over as a start or a resume target.
             EXPECT_EQ(model.request().start, 0);
             EXPECT_FALSE(model.assistedResumeTarget());
         }},
        {"giving up pauses, saves and shows the error",
         [&interrupted](ModelHarness& h) {
             auto& model = h.open(testing::filmRequest(0, 3600));
             h.player().length = 3'600'000;
             playFor(h, 2, 100'000);
             double before = model.lastSave();
             h.clock.advance(0.3);
             h.aids->assistance.push_back(AssistanceAction::GiveUp);
             // The position is only a few ticks past the first save, so no periodic save is due; a
             // later save time can come only from giving up.
             playFor(h, 1, 101'000);
             EXPECT_EQ(h.playerCount(), 1u);
             EXPECT_EQ(model.error(), interrupted);
             EXPECT_TRUE(model.paused());
             EXPECT_FALSE(model.loading());
             EXPECT_EQ(h.player().pauseRequests.back(), true);
             EXPECT_GT(model.lastSave(), before);
         }},
    });
}

} // namespace
} // namespace aurelune
