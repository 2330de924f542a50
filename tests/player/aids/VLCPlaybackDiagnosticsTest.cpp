/*
 * Runs the diagnostics against a fake player and a fake clock, and checks the snapshots they
 * publish. Signals and state changes on the player are picked up at once or by a measurement that
 * comes every second of clock time, so most scripts change the player and then advance the clock.
 * Interruptions, seeks and the status depend on the same facts: pictures shown, a pending buffer,
 * a pause and the player's state. Attaching decides whether counters carry over, and detaching
 * ends all listening and measuring.
 */
#include "player/aids/VLCPlaybackDiagnostics.hpp"

#include "support/FakeClock.hpp"
#include "support/FakeMediaPlayer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::FakeClock;
using testing::FakeMediaPlayer;

// Diagnostics measuring a fake player on a fake clock.
struct Rig {
    // Declared first so that it is destroyed last: the diagnostics are created on this clock and
    // have a timer pending there.
    FakeClock clock;
    std::shared_ptr<FakeMediaPlayer> player = newPlayer();
    std::shared_ptr<VLCPlaybackDiagnostics> diagnostics = VLCPlaybackDiagnostics::create(clock);

    // The media is needed, as a player without any is not measured.
    static std::shared_ptr<FakeMediaPlayer> newPlayer() {
        auto player = std::make_shared<FakeMediaPlayer>();
        player->setMedia("http://127.0.0.1:9/api/live-source/live:1", {});
        return player;
    }
    // `local` marks an item read from the device, and `keepCounters` carries the losses and
    // interruptions of the previous player over.
    void attach(bool local = false, bool keepCounters = false) {
        diagnostics->attach(player, local, keepCounters);
    }
    // A new player of the same item (keepCounters) or of another one.
    void reopen(bool keepCounters) {
        // Drops the rig's hold on the old player, so a test that still needs it must take its own
        // pointer first.
        player = newPlayer();
        attach(false, keepCounters);
    }
    void buffering(float percent) { player->signalBuffering().emit(percent); }
    // Pictures shown and decoded, playing.
    void show(std::uint64_t pictures) {
        // Sets the decoded count to a total, not an increment: show(40) after show(25) means 15
        // more decoded.
        player->showPictures(pictures, 1000);
        player->stats.decodedPictures = pictures;
    }
    // Runs the timers that fall due on the way, and with them the measurements.
    void advance(double seconds) { clock.advance(seconds); }
    // Pictures shown, and seen by the next measurement a second later.
    void played() {
        show(25);
        advance(1);
    }
    // A reference to the current snapshot; a test comparing before and after has to copy it.
    const PlaybackDiagnosticSnapshot& snapshot() const { return diagnostics->snapshot(); }
};

// Attaching resets and then measures without waiting for the timer, which is why the size is there
// while the counters are still unset.
TEST(VLCPlaybackDiagnosticsTest, AttachPublishesTheInitialSnapshotAndMeasures) {
    Rig rig;
    rig.player->size = {320, 180};
    rig.attach();
    EXPECT_TRUE(rig.diagnostics->attached());
    const auto& s = rig.snapshot();
    EXPECT_EQ(s.status, "Ouverture…");
    EXPECT_FALSE(s.receivedMbps);
    EXPECT_FALSE(s.receivedUnavailable);
    EXPECT_EQ(s.resolution, "320 × 180");  // measured at once
    EXPECT_EQ(s.interruptions, 0);
    EXPECT_FALSE(s.lostPictures);          // nothing decoded yet
    EXPECT_FALSE(s.latePictures);
    EXPECT_FALSE(s.local);
}

// A buffer is pending below 99.9 percent. Values that are not finite clear a pending buffer, so a
// bad report cannot leave the status stuck.
TEST(VLCPlaybackDiagnosticsTest, BufferingValues) {
    const struct {
        const char* name;
        float percent;
        bool pending;
    } cases[] = {
        {"empty", 0.0f, true},
        {"half", 50.0f, true},
        {"99.8", 99.8f, true},
        {"99.9 counts as filled", 99.9f, false},
        {"full", 100.0f, false},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
        {"infinity", std::numeric_limits<float>::infinity(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.attach();
        // Without this, the cases expecting false would pass even if the second report were
        // ignored.
        rig.buffering(10);  // start from a pending buffer
        rig.buffering(c.percent);
        EXPECT_EQ(rig.diagnostics->pendingBuffer(), c.pending);
        EXPECT_EQ(rig.diagnostics->flags().pendingBuffer, c.pending);
    }
}

// A script run on a freshly attached rig, with the count, total length and status expected at its
// end.
struct InterruptionCase {
    const char* name;
    std::function<void(Rig&)> script;
    std::int64_t count;
    double seconds;
    const char* status;
};

TEST(VLCPlaybackDiagnosticsTest, Interruptions) {
    const InterruptionCase cases[] = {
        {"a pending buffer before any picture opens none",
         [](Rig& r) {
             r.buffering(10);
             r.advance(3);
         },
         0, 0, "Mise en réserve…"},
        {"after pictures, one however many refreshes, its running length counted",
         [](Rig& r) {
             // The buffer runs low at 1 s and is still pending at 5 s. The 4 s are published while
             // the interruption is open, and the measurements in between do not open others.
             r.played();
             r.buffering(10);
             r.advance(4);
         },
         1, 4, "Mise en réserve…"},
        {"closed by pictures without a pending buffer",
         [](Rig& r) {
             // Closed by the report of a full buffer at 3 s, not by the next measurement at 4 s,
             // which would give 3 s instead of 2.
             r.played();
             r.buffering(10);
             r.advance(2);
             r.buffering(100);
             r.advance(5);
         },
         1, 2, "Lecture en cours"},
        {"pictures while still buffering keep it open",
         [](Rig& r) {
             // The pending buffer outweighs the new pictures, so the third second is counted too.
             r.played();
             r.buffering(10);
             r.advance(2);
             r.show(40);
             r.advance(1);
         },
         1, 3, "Mise en réserve…"},
        {"two stalls count two",
         [](Rig& r) {
             // 1 s and then 2 s make 3. The clock does not move after the last report, so that
             // report must itself publish the closed interruption and the new status.
             r.played();
             r.buffering(10);
             r.advance(1);
             r.buffering(100);
             r.advance(1);
             r.buffering(10);
             r.advance(2);
             r.buffering(100);
         },
         2, 3, "Lecture en cours"},
        {"a pause while pending shows En pause and closes it",
         [](Rig& r) {
             // The pause ends the interruption at 2 s; the 3 s spent paused are the user's choice
             // and add nothing.
             r.played();
             r.buffering(10);
             r.advance(2);
             r.diagnostics->setUserPaused(true);
             r.advance(3);
         },
         1, 2, "En pause"},
        {"the player's own pause counts as a pause",
         [](Rig& r) {
             // The state is set on the player alone, without setUserPaused, and has to block the
             // interruption just the same.
             r.played();
             r.player->currentState = PlayerState::Paused;
             r.buffering(10);
             r.advance(3);
         },
         0, 0, "En pause"},
        {"a seek is never an interruption",
         [](Rig& r) {
             // Refilling the buffer is expected after a seek, so the seek must be declared before
             // the buffer reports.
             r.played();
             r.diagnostics->beginSeek();
             r.buffering(10);
             r.advance(3);
         },
         0, 0, "Déplacement…"},
        {"a stopped player closes it at the next measurement",
         [](Rig& r) {
             // Nothing signals the end, so it is noticed 1 s later by the timer: 1 s of stall plus
             // that second make 2, and the remaining two add nothing.
             r.played();
             r.buffering(10);
             r.advance(1);
             r.player->currentState = PlayerState::Ended;
             r.advance(3);
         },
         1, 2, "Lecture arrêtée"},
        {"a noted stall after pictures counts, closed once the player stopped",
         [](Rig& r) {
             // Opens an interruption with no buffer report at all, and the stopped player closes
             // it one measurement later, after 1 s.
             r.played();
             r.diagnostics->noteStall();
             r.player->currentState = PlayerState::Ended;  // the recovery stops it
             r.advance(1);
         },
         1, 1, "Lecture arrêtée"},
        {"a noted stall before any picture counts nothing",
         [](Rig& r) {
             // With no picture shown yet this is still the opening, and the status says so.
             r.diagnostics->noteStall();
             r.advance(2);
         },
         0, 0, "Ouverture…"},
        {"a noted stall while paused counts nothing",
         [](Rig& r) {
             // The pause comes first here, so the noted stall finds nothing being played.
             r.played();
             r.diagnostics->setUserPaused(true);
             r.diagnostics->noteStall();
             r.advance(2);
         },
         0, 0, "En pause"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.attach();
        c.script(rig);
        EXPECT_EQ(rig.snapshot().interruptions, c.count);
        EXPECT_NEAR(rig.snapshot().interruptionSeconds, c.seconds, 1e-9);
        EXPECT_EQ(rig.snapshot().status, c.status);
    }
}

// What happens between the start of a seek and the next measurement, and whether the seek is still
// running after it.
struct SeekCase {
    const char* name;
    std::function<void(Rig&)> meanwhile;
    bool seeking;
};

// The 25 pictures shown before the seek are its starting point and must not end it; either counter
// has to move beyond them.
TEST(VLCPlaybackDiagnosticsTest, ASeekEndsOncePicturesAdvancedWithoutAPendingBuffer) {
    const SeekCase cases[] = {
        {"nothing new", [](Rig&) {}, true},
        {"new displayed pictures", [](Rig& r) { r.player->stats.displayedPictures += 5; }, false},
        // A still picture: only decoding moves on.
        {"new decoded pictures alone", [](Rig& r) { r.player->stats.decodedPictures += 5; },
         false},
        {"new pictures while a buffer is pending",
         [](Rig& r) {
             r.buffering(40);
             r.show(60);
         },
         true},
        {"new pictures, then the buffer filled",
         [](Rig& r) {
             r.buffering(40);
             r.show(60);
             r.buffering(100);
         },
         false},
    };
    // The seek is ended by the measurement that advance(1) triggers, so the script has to run
    // before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.attach();
        rig.show(25);
        rig.advance(1);
        rig.diagnostics->beginSeek();
        EXPECT_TRUE(rig.diagnostics->seeking());
        EXPECT_EQ(rig.snapshot().status, "Déplacement…");
        c.meanwhile(rig);
        rig.advance(1);
        EXPECT_EQ(rig.diagnostics->seeking(), c.seeking);
        EXPECT_EQ(rig.snapshot().status,
                  c.seeking ? "Déplacement…" : "Lecture en cours");
        // Holds for the cases with a pending buffer as well, since the seek accounts for the wait.
        EXPECT_EQ(rig.snapshot().interruptions, 0);
    }
}

// Each of the first rows sets several conditions at once, so that the one with the highest rank
// must win.
TEST(VLCPlaybackDiagnosticsTest, StatusPrecedence) {
    const struct {
        const char* name;
        bool userPaused;
        PlayerState state;
        bool seeking;
        bool pending;
        std::uint64_t pictures;
        const char* status;
    } cases[] = {
        {"paused before an error", true, PlayerState::Failed, true, true, 5, "En pause"},
        {"error before stopped", false, PlayerState::Failed, true, true, 5, "Erreur de lecture"},
        {"stopped before seeking", false, PlayerState::Ended, true, true, 5, "Lecture arrêtée"},
        {"the other stop too", false, PlayerState::Stopped, false, false, 5, "Lecture arrêtée"},
        {"seeking before buffering", false, PlayerState::Playing, true, true, 5, "Déplacement…"},
        {"buffering before opening", false, PlayerState::Buffering, false, true, 0,
         "Mise en réserve…"},
        {"no picture yet", false, PlayerState::Opening, false, false, 0, "Ouverture…"},
        {"playing", false, PlayerState::Playing, false, false, 5, "Lecture en cours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.attach();
        rig.player->stats.displayedPictures = c.pictures;
        rig.player->currentState = c.state;
        // The cases with a seek also have a pending buffer, which keeps their 5 pictures from
        // ending the seek at the refresh.
        if (c.seeking) {
            rig.diagnostics->beginSeek();
        }
        if (c.pending) {
            rig.buffering(20);
        }
        rig.diagnostics->setUserPaused(c.userPaused);
        // The state and counters were written straight into the fake, so an explicit measurement
        // reads them without moving the clock.
        rig.diagnostics->refresh();
        EXPECT_EQ(rig.snapshot().status, c.status);
    }
}

// After the resume the old status stands until the next tick, a second later.
TEST(VLCPlaybackDiagnosticsTest, PausingMeasuresAtOnceResumingWaits) {
    Rig rig;
    rig.attach();
    rig.show(25);
    rig.diagnostics->setUserPaused(true);
    EXPECT_EQ(rig.snapshot().status, "En pause");
    rig.diagnostics->setUserPaused(false);
    EXPECT_FALSE(rig.diagnostics->userPaused());
    EXPECT_EQ(rig.snapshot().status, "En pause");
    rig.advance(1);
    EXPECT_EQ(rig.snapshot().status, "Lecture en cours");
}

TEST(VLCPlaybackDiagnosticsTest, PictureCountsCarryOverForTheSameItemOnly) {
    Rig rig;
    rig.attach();
    rig.show(100);
    rig.player->stats.lostPictures = 3;
    rig.advance(1);
    rig.buffering(10);
    rig.advance(2);  // one interruption of 2 s
    EXPECT_EQ(rig.snapshot().lostPictures, 3u);

    // The 3 losses are kept aside but not shown, as the new player has decoded nothing; the open
    // interruption is closed at its 2 s.
    rig.reopen(true);
    EXPECT_FALSE(rig.snapshot().lostPictures);  // a fresh snapshot until decoded
    EXPECT_EQ(rig.snapshot().interruptions, 1);
    rig.show(10);
    rig.player->stats.lostPictures = 2;
    rig.advance(1);
    // 3 carried over plus 2 counted by the new player.
    EXPECT_EQ(rig.snapshot().lostPictures, 5u);
    EXPECT_EQ(rig.snapshot().interruptions, 1);
    EXPECT_NEAR(rig.snapshot().interruptionSeconds, 2, 1e-9);
    rig.buffering(10);
    rig.advance(1);
    EXPECT_EQ(rig.snapshot().interruptions, 2);  // the count goes on

    // Another item starts from zero: the loss reads 1, not 6, and both interruption figures are
    // cleared.
    rig.reopen(false);
    rig.show(10);
    rig.player->stats.lostPictures = 1;
    rig.advance(1);
    EXPECT_EQ(rig.snapshot().lostPictures, 1u);
    EXPECT_EQ(rig.snapshot().interruptions, 0);
    EXPECT_EQ(rig.snapshot().interruptionSeconds, 0);
}

// The counters carry over, but the fact that pictures were shown does not: the 100 of the first
// player say nothing about the second.
TEST(VLCPlaybackDiagnosticsTest, ANewPlayerOfTheSameItemMustShowPicturesBeforeAStallCounts) {
    Rig rig;
    rig.attach();
    rig.show(100);
    rig.advance(1);
    rig.reopen(true);
    rig.buffering(10);
    rig.advance(3);
    EXPECT_EQ(rig.snapshot().interruptions, 0);
}

TEST(VLCPlaybackDiagnosticsTest, LatePicturesStayUnavailableWithoutACounter) {
    Rig rig;
    rig.attach();
    rig.show(100);
    rig.advance(1);
    EXPECT_FALSE(rig.snapshot().latePictures);
    // Once the player gives a count, the snapshot passes it on; until then it stays unset and is
    // not reported as 0.
    rig.player->stats.latePictures = 4;
    rig.advance(1);
    EXPECT_EQ(rig.snapshot().latePictures, 4u);
}

TEST(VLCPlaybackDiagnosticsTest, ReceivedRate) {
    Rig rig;
    rig.attach();
    rig.player->stats.inputBytes = 1'000'000;
    // Below the input count, as a plausible pair requires. The window goes from 0 bytes at the
    // attach to 1,000,000 a second later, so 8 Mbit/s.
    rig.player->stats.demuxBytes = 900'000;
    rig.advance(1);
    ASSERT_TRUE(rig.snapshot().receivedMbps);  // attach and this refresh span 1 s
    EXPECT_NEAR(*rig.snapshot().receivedMbps, 8.0, 1e-9);

    // An input counter below the demuxer's: no rate until the next attach.
    rig.player->stats.inputBytes = 1'100'000;
    rig.player->stats.demuxBytes = 1'200'000;
    rig.advance(1);
    EXPECT_TRUE(rig.snapshot().receivedUnavailable);
    EXPECT_FALSE(rig.snapshot().receivedMbps);
    // Above the demuxer's count again, but the input counter has been ruled out for this
    // attachment and stays so.
    rig.player->stats.inputBytes = 3'000'000;
    rig.advance(2);
    EXPECT_TRUE(rig.snapshot().receivedUnavailable);
    EXPECT_FALSE(rig.snapshot().receivedMbps);

    // Clears the ruling and starts a new window: 500,000 bytes in the first second give 4 Mbit/s,
    // with nothing left of the old 3,000,000.
    rig.reopen(true);
    EXPECT_FALSE(rig.snapshot().receivedUnavailable);
    rig.player->stats.inputBytes = 500'000;
    rig.advance(1);
    ASSERT_TRUE(rig.snapshot().receivedMbps);
    EXPECT_NEAR(*rig.snapshot().receivedMbps, 4.0, 1e-9);
}

TEST(VLCPlaybackDiagnosticsTest, LocalItemsShowNoRate) {
    Rig rig;
    rig.attach(true);
    EXPECT_TRUE(rig.snapshot().local);
    for (int i = 1; i <= 3; ++i) {
        // The counter grows by enough for a rate of 8 Mbit/s, so the absence of one comes from the
        // item being local.
        rig.player->stats.inputBytes = 1'000'000u * i;
        rig.advance(1);
        EXPECT_FALSE(rig.snapshot().receivedMbps);
    }
}

TEST(VLCPlaybackDiagnosticsTest, ResolutionKeepsTheLastKnownSize) {
    Rig rig;
    rig.attach();
    EXPECT_FALSE(rig.snapshot().resolution);
    rig.player->size = {1920, 1080};
    rig.advance(1);
    EXPECT_EQ(rig.snapshot().resolution, "1920 × 1080");
    // A size of zero means that none is known at the moment, and must not erase the last one.
    rig.player->size = {0, 0};
    rig.advance(1);
    EXPECT_EQ(rig.snapshot().resolution, "1920 × 1080");
}

TEST(VLCPlaybackDiagnosticsTest, NothingReachesADetachedObject) {
    Rig rig;
    rig.attach();
    rig.played();
    rig.buffering(10);
    rig.advance(2);
    // Keeps the first player alive past the reopen below, so that it can still emit.
    auto old = rig.player;
    const int generation = rig.diagnostics->generation();

    rig.diagnostics->detach();
    EXPECT_FALSE(rig.diagnostics->attached());
    // The number has to grow at a detach, which sets later work apart from what belonged to this
    // attachment.
    EXPECT_GT(rig.diagnostics->generation(), generation);
    // Copied, because the comparison after the old player's activity needs the values of this
    // moment.
    const auto last = rig.snapshot();
    EXPECT_EQ(last.interruptions, 1);
    EXPECT_NEAR(last.interruptionSeconds, 2, 1e-9);  // closed at the detach
    EXPECT_EQ(last.status, "Mise en réserve…");       // kept for the panel

    // Were the listener still connected, this full report would clear the pending buffer checked
    // below.
    old->signalBuffering().emit(100);
    old->stats.displayedPictures = 80;
    rig.advance(5);
    rig.diagnostics->refresh();
    EXPECT_EQ(rig.snapshot(), last);
    EXPECT_TRUE(rig.diagnostics->pendingBuffer());  // the old report stands

    // Attached to another player, the old one still reaches nothing.
    rig.reopen(true);
    old->signalBuffering().emit(10);
    // The new attachment starts without a pending buffer, and the low report from the old player
    // does not bring one back.
    EXPECT_FALSE(rig.diagnostics->pendingBuffer());
    EXPECT_EQ(old->signalBuffering().size(), 0u);
}

TEST(VLCPlaybackDiagnosticsTest, OnlyItsOwnListenerLeavesThePlayer) {
    Rig rig;
    rig.attach();
    int others = 0;
    // A second listener on the same signal, standing for one that the diagnostics know nothing
    // about.
    auto other = rig.player->signalBuffering().connect([&](float) { ++others; });
    rig.diagnostics->detach();
    rig.buffering(50);
    EXPECT_EQ(others, 1);
    // The callback refers to a local variable that is destroyed before the rig and its player, so
    // it is disconnected first.
    other.disconnect();
}

TEST(VLCPlaybackDiagnosticsTest, AGonePlayerOrMediaPublishesNothing) {
    Rig rig;
    rig.attach();
    rig.show(25);
    rig.advance(1);
    const auto before = rig.snapshot();
    // The failed state set next would change the status if measured; without media the measurement
    // has to stop before reading it.
    rig.player->address.reset();  // no media
    rig.player->currentState = PlayerState::Failed;
    rig.advance(2);
    EXPECT_EQ(rig.snapshot(), before);
    rig.player.reset();  // the model released it
    rig.advance(2);
    EXPECT_EQ(rig.snapshot(), before);
}

TEST(VLCPlaybackDiagnosticsTest, TheTimerGoesWithTheObject) {
    Rig rig;
    rig.attach();
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);
    // The player and clock live on in the rig, so a timer or listener left behind would call into
    // a destroyed object in the steps below.
    rig.diagnostics.reset();
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    rig.buffering(50);  // the listener went too
    rig.advance(2);
}

} // namespace
} // namespace aurelune
