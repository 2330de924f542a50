/*
 * Feeds the playback assistance with picture counts and buffering signals and checks when it
 * counts a stall, what it answers and what it tells the user. The rig moves a fake clock in
 * half-second ticks; each tick has the assistance evaluate the player through the diagnostics
 * attached to it. The first two tests read the policy's `played` flag to learn which situations
 * and which pictures count as progress. The others let stalls run until an action comes back, then
 * follow the message, the attempts and the larger buffers through reopens, retries and changes of
 * item.
 */
#include "player/aids/PlaybackAssistance.hpp"

#include "platform/UserDefaults.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMediaPlayer.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {
namespace {

using Action = PlaybackStability::Action;
using testing::FakeMediaPlayer;

// The assistance over a fake player measured by the real diagnostics, on a
// fake clock, one evaluation per half-second tick as the model makes them.
struct Rig {
    // The clock and the directory come first because the members below are built on them.
    testing::FakeClock clock;
    testing::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    std::shared_ptr<FakeMediaPlayer> player = std::make_shared<FakeMediaPlayer>();
    std::shared_ptr<VLCPlaybackDiagnostics> diagnostics = VLCPlaybackDiagnostics::create(clock);
    std::unique_ptr<PlaybackAssistance> assistance;
    bool active = true;
    bool live = false;
    // Stays the same while play() runs, so the tests show that progress is judged by pictures and
    // not by the position.
    double time = 100;
    double length = 3600;

    // The diagnostics are attached before the first evaluation, which reads the player through
    // them. Preparing the item and then restarting the observation is also the order the reopen
    // below follows.
    explicit Rig(bool local = false) {
        player->setMedia("http://127.0.0.1:9/api/source/film:1", {});
        diagnostics->attach(player, local, false);
        assistance = std::make_unique<PlaybackAssistance>(clock, defaults);
        assistance->prepare("film:1");
        assistance->restartObservation();
    }
    // The clock moves first, so each evaluation sees half a second more than the last one.
    std::optional<Action> tick() {
        clock.advance(0.5);
        return assistance->evaluate(*player, *diagnostics, active, live, time, length);
    }
    // Pictures advance for `seconds`.
    void play(double seconds) {
        for (double t = 0; t < seconds; t += 0.5) {
            player->showPictures(player->stats.displayedPictures + 12, 0);
            player->stats.decodedPictures = player->stats.displayedPictures;
            // Also ends the buffering that an earlier stall() announced.
            player->signalBuffering().emit(100);
            // The action is dropped, so a test that expects one has to use stall().
            tick();
        }
    }
    // The engine buffers without a picture for `seconds`; the first action.
    std::optional<Action> stall(double seconds) {
        // Stops at the first action, so the duration is an upper limit: stall(10) makes 20 ticks
        // at most.
        player->signalBuffering().emit(20);
        for (double t = 0; t < seconds; t += 0.5) {
            if (auto action = tick()) {
                return action;
            }
        }
        return std::nullopt;
    }
    const std::string& message() const { return assistance->message(); }
};

struct EligibilityCase {
    const char* name;
    std::function<void(Rig&)> setup;
    bool eligible;
};

TEST(PlaybackAssistanceTest, Eligibility) {
    // The end of the film is measured from its length: 3600 less 3597 leaves 3 s and is excluded,
    // while 3596.9 leaves 3.1 s and still counts. A live channel at 3599 is exempt, and so is one
    // whose player has stopped.
    const EligibilityCase cases[] = {
        {"a film playing", [](Rig&) {}, true},
        {"inactive (paused, seeking, ended or failed)", [](Rig& r) { r.active = false; }, false},
        {"the last 3 s of the film", [](Rig& r) { r.time = 3597; }, false},
        {"just before them", [](Rig& r) { r.time = 3596.9; }, true},
        {"a live channel has no end", [](Rig& r) {
             r.live = true;
             r.time = 3599;
         }, true},
        {"a failed player", [](Rig& r) { r.player->currentState = PlayerState::Failed; }, false},
        {"a stopped player of unknown length", [](Rig& r) {
             r.length = 0;
             r.player->currentState = PlayerState::Ended;
         }, false},
        {"a stopped live player", [](Rig& r) {
             r.live = true;
             r.length = 0;
             r.player->currentState = PlayerState::Ended;
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.play(1);
        c.setup(rig);
        // New pictures arrive in every case and the player says it is playing, so a false `played`
        // can only come from the setup.
        rig.player->stats.displayedPictures += 10;
        rig.player->playing = true;
        rig.tick();
        EXPECT_EQ(rig.assistance->policy().played, c.eligible);
    }
    SCOPED_TRACE("a local file or download");
    // The same pictures that count for a film leave no trace here, and a stall of 30 s brings no
    // action.
    Rig local(true);
    local.play(2);
    EXPECT_FALSE(local.assistance->policy().played);
    EXPECT_FALSE(local.stall(30));
}

TEST(PlaybackAssistanceTest, Progress) {
    const struct {
        const char* name;
        // Changes the player between two evaluations, the only difference the second one can see.
        std::function<void(FakeMediaPlayer&)> between;
        bool progressing;
    } cases[] = {
        {"new displayed pictures", [](FakeMediaPlayer& p) { p.stats.displayedPictures += 5; },
         true},
        // A still picture: the surface shows no new one, decoding goes on.
        {"decoded pictures alone", [](FakeMediaPlayer& p) { p.stats.decodedPictures += 5; }, true},
        {"both standing", [](FakeMediaPlayer&) {}, false},
        {"paused", [](FakeMediaPlayer& p) {
             p.stats.decodedPictures += 5;
             p.stats.displayedPictures += 5;
             p.playing = false;
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.play(1);
        // Without this inactive tick, the second of pictures before it would leave `played` true
        // and every case would pass for progress.
        rig.active = false;  // forgets the progress seen so far
        rig.tick();
        rig.active = true;
        c.between(*rig.player);
        rig.tick();
        EXPECT_EQ(rig.assistance->policy().played, c.progressing);
    }
    SCOPED_TRACE("before the first picture");
    Rig rig;
    rig.player->playing = true;
    // Decoding rises from 40 to 80 between the two ticks, yet no picture has been displayed.
    // Decoded pictures count only once a first one has been shown.
    rig.player->stats.decodedPictures = 40;
    rig.tick();
    rig.player->stats.decodedPictures = 80;
    rig.tick();
    EXPECT_FALSE(rig.assistance->policy().played);
}

TEST(PlaybackAssistanceTest, TheMessageFollowsACountedStall) {
    Rig rig;
    rig.play(2);
    rig.player->signalBuffering().emit(20);
    // Four ticks make 1.5 s of stall and not 2 s, because the first only sets the starting point.
    // The fifth one reaches 2 s, where the message appears.
    for (int i = 0; i < 4; ++i) {
        rig.tick();  // the first one starts timing the stall
    }
    EXPECT_EQ(rig.message(), "") << "1.5 s of stall";
    rig.tick();
    EXPECT_EQ(rig.message(), "Reprise de la lecture…") << "2 s of stall";
    // Up to eight more ticks, which take the stall from 2 s to 6 s at most.
    EXPECT_EQ(rig.stall(4), Action::Reconnect);
    EXPECT_EQ(rig.message(), "Reprise de la lecture…");

    // The reopen: a new player, no picture yet; the message stays.
    rig.player = std::make_shared<FakeMediaPlayer>();
    rig.player->setMedia("http://127.0.0.1:9/api/source/film:1", {});
    rig.diagnostics->attach(rig.player, false, true);
    rig.assistance->prepare("film:1");
    rig.assistance->restartObservation();
    for (int i = 0; i < 6; ++i) {
        rig.tick();
    }
    EXPECT_EQ(rig.message(), "Reprise de la lecture…");
    // A single tick with new pictures is enough.
    rig.play(0.5);
    EXPECT_EQ(rig.message(), "") << "pictures advance again";

    // A short stall leaves nothing; inactivity clears a shown message.
    rig.player->signalBuffering().emit(20);
    // One tick only starts the timing. With the four below it makes five, again 2 s of stall.
    rig.tick();
    EXPECT_EQ(rig.message(), "");
    for (int i = 0; i < 4; ++i) {
        rig.tick();
    }
    EXPECT_EQ(rig.message(), "Reprise de la lecture…");
    rig.active = false;
    rig.tick();
    EXPECT_EQ(rig.message(), "");
}

// The 15 s of pictures after each action do not wipe out the attempts already made, or the second
// stall would bring another reconnect.
TEST(PlaybackAssistanceTest, ThreeStallsReconnectReinforceAndGiveUp) {
    Rig rig;
    rig.play(1);
    EXPECT_EQ(rig.stall(10), Action::Reconnect);
    rig.play(15);
    EXPECT_EQ(rig.stall(10), Action::Reinforce);
    EXPECT_EQ(rig.message(), "Stabilisation de la lecture…");
    EXPECT_TRUE(rig.assistance->usingReinforced());
    rig.play(15);
    EXPECT_EQ(rig.stall(10), Action::GiveUp);
    EXPECT_EQ(rig.message(), "La vidéo reste interrompue. Votre position est conservée.");
}

TEST(PlaybackAssistanceTest, PrepareClearAndResetKeepWhatBelongsToTheItem) {
    Rig rig;
    // Stored after the rig prepared its first item, so the new values are not in use until an item
    // with another key is prepared.
    ASSERT_TRUE(PlaybackPreferences::normalized(750, 15000, EpisodeAdvance::Series)
                    .save(rig.defaults));
    rig.assistance->prepare("film:2");  // another item reads the stored preferences
    EXPECT_EQ(rig.assistance->effectivePreferences(false).startupMs(), 750);
    rig.play(1);
    ASSERT_EQ(rig.stall(10), Action::Reconnect);
    rig.play(15);
    ASSERT_EQ(rig.stall(10), Action::Reinforce);
    // The reinforcement raises the stored 750 to 5000, and the stored maximum of 15000 to 30000.
    EXPECT_EQ(rig.assistance->effectivePreferences(false).startupMs(), 5000);
    EXPECT_EQ(rig.assistance->effectivePreferences(true).maximumMs(), 30000);

    // The same key means a reopen. If it started afresh, every reopen would forget the attempts
    // and the assistance could never give up.
    rig.assistance->prepare("film:2");  // a reopen of the same item
    EXPECT_EQ(rig.assistance->policy().attempts, 2);
    EXPECT_TRUE(rig.assistance->usingReinforced());

    // Clears the attempts and the message but keeps the item and its larger buffers, so a retry
    // does not fall back to the buffers that stalled.
    rig.assistance->reset();  // the user retries
    EXPECT_EQ(rig.assistance->policy().attempts, 0);
    EXPECT_EQ(rig.message(), "");
    EXPECT_TRUE(rig.assistance->usingReinforced());
    EXPECT_EQ(rig.assistance->key(), "film:2");

    // Goes further than reset(): the item and the reinforcement are dropped too.
    rig.assistance->clear();
    EXPECT_FALSE(rig.assistance->usingReinforced());
    EXPECT_EQ(rig.assistance->key(), "");

    rig.play(1);
    // The sequence begins again with a reconnect, which leaves an attempt and a message for the
    // next item to discard.
    ASSERT_EQ(rig.stall(10), Action::Reconnect);
    rig.assistance->prepare("film:3");  // a new item starts afresh
    EXPECT_EQ(rig.assistance->policy().attempts, 0);
    EXPECT_EQ(rig.message(), "");
}

} // namespace
} // namespace aurelune
