// A player model on fake players and a fake clock with the real aids: the
// stalls the assistance counts become reopens of the model, and what the
// overlay shows meanwhile.

#include "player/aids/PlaybackAids.hpp"
#include "player/aids/PlaybackAssistanceHint.hpp"
#include "player/window/NativeMovieView.hpp"
#include "support/ModelHarness.hpp"
#include "support/ModelServices.hpp"
#include "../window/NativeMovieViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;

// The services base supplies the fake players, the clock and the stored defaults. The model runs
// on these, and the tests steer it by changing the last player and advancing the clock.
class PlaybackAidsModelTest : public ::testing::Test, public testing::ModelServices {
protected:
    // Stopping can leave a progress report under way, so the test waits for it before the services
    // it runs on are destroyed.
    void TearDown() override {
        if (model) {
            model->stopPlayback();
            EXPECT_TRUE(testing::runUntil([&] { return model->pendingProgress().finished(); }, 10));
        }
    }

    // Replaces the model of an earlier call, so a reference returned before is no longer valid.
    NativeMovieModel& open(NativeMovieRequest request) {
        model = NativeMovieModel::create(std::move(request), testing::testOrigin, services(),
                                         std::make_unique<PlaybackAids>(clock, defaults));
        return *model;
    }
    // The latest player made, so it must be asked for again after a reopen.
    FakeMediaPlayer& player() { return players.last(); }

    // Pictures advance for `seconds`, the buffer full.
    void play(double seconds) {
        auto& p = player();
        p.length = 3'600'000;
        p.signalBuffering().emit(100);
        for (double t = 0; t < seconds; t += 0.5) {
            // The pictures change before the clock advances, so the tick that follows sees them as
            // progress. Each half second brings 12 pictures and 500 ms of film: play(3) makes 72
            // pictures and 3,000 ms.
            p.showPictures(p.stats.displayedPictures + 12, p.time + 500);
            p.stats.decodedPictures = p.stats.displayedPictures;
            clock.advance(0.5);
        }
    }
    // The engine buffers without a new picture for `seconds`, or until the
    // model opens another player.
    void stall(double seconds) {
        // Stops at the first new player. Going on would let that player stall as well and spend a
        // second attempt.
        const auto count = players.created.size();
        player().signalBuffering().emit(20);
        for (double t = 0; t < seconds && players.created.size() == count; t += 0.5) {
            clock.advance(0.5);
        }
    }
    // Compares the whole option, value included, so a different buffer size does not match.
    static bool hasOption(const FakeMediaPlayer& p, const std::string& option) {
        return std::find(p.options.begin(), p.options.end(), option) != p.options.end();
    }

    std::shared_ptr<NativeMovieModel> model;
};

// Each stall goes one step further although pictures ran for 16 s in between: the same buffers
// first, then larger ones, then no new player at all.
TEST_F(PlaybackAidsModelTest, StallsReconnectThenReinforceThenGiveUpKeepingThePosition) {
    auto& m = open(testing::filmRequest(0, 3600));
    ASSERT_TRUE(hasOption(player(), ":network-caching=1500"));
    play(3);
    ASSERT_FALSE(m.loading());

    stall(10);
    ASSERT_EQ(players.created.size(), 2u) << "a reconnect";
    // The new player is asked to start where the pictures stopped after 3 s, within one second.
    EXPECT_NEAR(m.request().start, 3, 1);
    EXPECT_EQ(m.assistanceMessage(), "Reprise de la lecture…");
    EXPECT_TRUE(hasOption(player(), ":network-caching=1500"));
    play(16);
    EXPECT_EQ(m.assistanceMessage(), "");

    stall(10);
    ASSERT_EQ(players.created.size(), 3u) << "a reinforce";
    EXPECT_TRUE(hasOption(player(), ":network-caching=5000"));
    EXPECT_TRUE(hasOption(player(), ":adaptive-maxbuffer=60000"));
    EXPECT_EQ(m.assistanceMessage(), "Stabilisation de la lecture…");
    play(16);

    // Read before the last stall, so that a greater value afterwards can only come from a save
    // made during it.
    const double savedBefore = m.lastSave();
    stall(10);
    EXPECT_EQ(players.created.size(), 3u) << "no more reopens";
    EXPECT_EQ(m.error(), "La vidéo reste interrompue. Votre position est conservée. Vous pouvez "
                         "réessayer ou revenir à la fiche.");
    EXPECT_GT(m.lastSave(), savedBefore) << "the position was reported";
    EXPECT_GT(m.position(), 15);
    EXPECT_TRUE(m.paused());

    // The user retries: the attempts start over, the larger buffers stay.
    m.retryPlayback();
    EXPECT_TRUE(hasOption(player(), ":network-caching=5000"));
}

TEST_F(PlaybackAidsModelTest, DownloadsAndPausesAreLeftAlone) {
    auto request = testing::filmRequest(0, 3600);
    // The key marks the item as a download. The progress key changes with it, so both name the
    // same item.
    request.key = request.progressKey = "download:5d41402abc4b2a76b9719d911017c592";
    auto& m = open(request);
    play(3);
    // Three times the 10 s within which a film gets a new player in the test above.
    stall(30);
    EXPECT_EQ(players.created.size(), 1u) << "a download";
    m.stopPlayback();
    model.reset();

    auto& film = open(testing::filmRequest(0, 3600));
    play(3);
    film.togglePlayPause();
    stall(30);
    // The list still holds the download's player, so 2 means one for each model and no reopen.
    EXPECT_EQ(players.created.size(), 2u) << "the film kept its player through the pause";
    EXPECT_EQ(film.assistanceMessage(), "");
}

TEST_F(PlaybackAidsModelTest, TheHintReplacesTheLoadingCardWhileItSpeaks) {
    testing::ensureGtkForView();
    auto& m = open(testing::filmRequest(0, 3600));
    // The view watches the same model the test drives. Its two callbacks are left empty because
    // nothing here presses a button.
    NativeMovieView view(model, [] {}, [] {}, clock);
    testing::ViewWindow window(view);
    auto* hint = dynamic_cast<PlaybackAssistanceHint*>(view.assistanceSlot().get_first_child());
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->get_visible());
    // Ordinary loading at the start belongs to the card, since no stall has been counted yet.
    EXPECT_TRUE(view.loadingCard().get_visible());

    play(3);
    stall(10);
    ASSERT_EQ(players.created.size(), 2u);
    // The case that matters: the reopened model is loading, so both the card and the hint would
    // have a reason to show.
    ASSERT_TRUE(m.loading());
    EXPECT_TRUE(hint->get_visible());
    EXPECT_EQ(hint->text().get_text(), "Reprise de la lecture…");
    EXPECT_FALSE(view.loadingCard().get_visible()) << "the hint says it already";
    // The status role lets assistive technology treat the text as a message about the state of the
    // player.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(hint->text().gobj())),
              GTK_ACCESSIBLE_ROLE_STATUS);

    play(2);
    EXPECT_FALSE(hint->get_visible());
    // Stopped here because the view and its window go at the end of this scope, before TearDown()
    // runs.
    m.stopPlayback();
}

} // namespace
} // namespace aurelune
