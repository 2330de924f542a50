// The application losing the focus stops the next-episode countdown of a
// player window that did not have the focus itself: only the application's
// own activity check can see that move.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "player/aids/NextEpisodeOffer.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace aurelune {
namespace {

bool anyWindowActive(Gtk::Application& application) {
    for (auto* window : application.get_windows()) {
        if (window->is_active()) {
            return true;
        }
    }
    return false;
}

TEST(NextEpisodeApplicationActivityTest, TheApplicationGoingInactiveCancelsTheCountdown) {
    testing::TempDir data;
    auto app = testing::makeApp(data);

    enum class Step { WaitPage, WaitPlayer, FocusMain, LeaveApplication, WaitCancel, Done };
    Step step = Step::WaitPage;
    std::string failure;
    int polls = 0;
    bool countedDown = false;
    bool cancelled = false;
    bool episodeKept = false;
    // A window of no application: giving it the focus leaves the app inactive.
    std::unique_ptr<Gtk::Window> elsewhere;

    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            ++polls;
            switch (step) {
            case Step::WaitPage:
                if (!delegate.startupOverlay()) {
                    NativeMovieRequest request;
                    request.key = request.progressKey = "film:0";
                    request.kind = "film";
                    request.title = "Le Film";
                    request.testURL = "file:///nowhere/film.mp4";
                    delegate.openNativePlayer(request);
                    step = Step::WaitPlayer;
                }
                break;
            case Step::WaitPlayer:
                if (!delegate.players().empty() &&
                    delegate.players().front()->window().get_mapped()) {
                    polls = 0;
                    step = Step::FocusMain;
                }
                break;
            case Step::FocusMain: {
                // The main window in front, the player's behind it: the
                // player's own focus handler has nothing to see from here on.
                auto& player = *delegate.players().front();
                if (delegate.window()->is_active() && !player.window().is_active()) {
                    auto* offer = player.nextEpisodeOffer();
                    if (!offer) {
                        failure = "no offer";
                        step = Step::Done;
                        break;
                    }
                    offer->offer({"\u00c9pisode 2", "", ""}, true, [] { return true; }, [] {});
                    countedDown = offer->countingDown();
                    elsewhere = std::make_unique<Gtk::Window>();
                    elsewhere->set_default_size(200, 120);
                    elsewhere->present();
                    polls = 0;
                    step = Step::LeaveApplication;
                } else if (polls % 10 == 1) {
                    // Other tests' windows share the display and may hold the focus.
                    delegate.window()->present();
                }
                break;
            }
            case Step::LeaveApplication:
                if (!anyWindowActive(*app)) {
                    polls = 0;
                    step = Step::WaitCancel;
                } else if (polls > 50) {
                    failure = "the focus never left the application";
                    step = Step::Done;
                }
                break;
            case Step::WaitCancel: {
                auto* offer = delegate.players().front()->nextEpisodeOffer();
                // Well within the ten seconds the countdown would run.
                if (offer->cancelled() || polls > 20) {
                    cancelled = offer->cancelled();
                    episodeKept = offer->episode().get().has_value();
                    step = Step::Done;
                }
                break;
            }
            case Step::Done:
                return false;
            }
            return true;
        },
        100, 60, [&] { failure = "timed out"; });

    ASSERT_EQ(failure, "") << "stopped at step " << static_cast<int>(step);
    EXPECT_TRUE(countedDown);
    EXPECT_TRUE(cancelled) << "the countdown went on behind another application";
    EXPECT_TRUE(episodeKept) << "cancelling keeps the card";
}

} // namespace
} // namespace aurelune
