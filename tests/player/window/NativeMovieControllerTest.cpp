#include "player/window/EpisodeEndCard.hpp"
#include "player/window/FullScreenKeys.hpp"
#include "player/window/NativeMovieView.hpp"
#include "player/window/NativeMovieController.hpp"
#include "support/ModelHarness.hpp"
#include "support/GtkTest.hpp"
#include "support/LocalFileServer.hpp"
#include "support/MainLoop.hpp"
#include "support/ModelServices.hpp"
#include "support/StandInBackend.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>

namespace aurelune {
namespace {

using testing::runUntil;

// Sets an environment variable for a scope (unset: `value` empty).
class ScopedEnvironment {
public:
    // The old value is copied into a string because the pointer from getenv may not survive the
    // next setenv. The name is kept as a bare pointer, so it must outlive this object; string
    // literals do.
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value.empty() ? std::nullopt : std::optional<std::string>(value));
    }
    // An absent variable is removed again, while one that was set but empty comes back empty:
    // m_old tells the two apart.
    ~ScopedEnvironment() { set(m_old); }
    // A copy would restore the variable a second time, possibly over a value set since.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

// A failed assertion leaves only this helper, and the calling test goes on without the file.
void writePoster(const std::filesystem::path& file) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 60);
    gdk_pixbuf_fill(pixbuf, 0x3080c0ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

// Each decision holds whether the event is consumed and which way to change channel: +1 next, -1
// previous, 0 no change. A consumed event may well carry 0, as the later scrolls of a gesture do.
TEST(ZapGestureTest, EventTable) {
    using Kind = ZapEvent::Kind;
    struct Row {
        const char* name;
        std::vector<ZapEvent> events;
        bool canZap;
        std::vector<ZapDecision> expected;
    };
    // Builds only arrow keys: left false means the right arrow. A key that is neither is
    // `otherKey` below, with both flags unset.
    auto key = [](bool left, bool modified) {
        ZapEvent e;
        e.kind = Kind::Key;
        e.leftArrow = left;
        e.rightArrow = !left;
        e.modified = modified;
        return e;
    };
    // The defaults describe a finger on a touchpad: precise deltas, no momentum. Rows for a wheel
    // or for momentum override them.
    auto scroll = [](double dx, double dy, bool begins, bool precise = true,
                     bool momentum = false) {
        ZapEvent e;
        e.kind = Kind::Scroll;
        e.dx = dx;
        e.dy = dy;
        e.gestureBegins = begins;
        e.preciseDeltas = precise;
        e.momentum = momentum;
        return e;
    };
    // Swipes and arrows run in opposite directions: a positive dx goes to the previous channel,
    // while the right arrow goes to the next.
    ZapEvent swipeRight{Kind::Swipe};
    swipeRight.dx = 300;
    ZapEvent swipeLeft{Kind::Swipe};
    swipeLeft.dx = -300;
    ZapEvent otherKey{Kind::Key};

    // The scroll rows bracket the distance that changes channel: 30 + 30 = 60 is not enough, 90
    // is, and a single 80 is too. After the change the gesture stays consumed without another one,
    // until an event with gestureBegins starts afresh. A scroll of 50 across and 60 down counts as
    // vertical and passes.
    const Row rows[] = {
        {"right arrow: next", {key(false, false)}, true, {{true, +1}}},
        {"left arrow: previous", {key(true, false)}, true, {{true, -1}}},
        {"arrow with a modifier passes", {key(false, true)}, true, {{false, 0}}},
        {"other key passes", {otherKey}, true, {{false, 0}}},
        {"no channel list: everything passes",
         {key(false, false), swipeRight, scroll(100, 0, true)},
         false,
         {{false, 0}, {false, 0}, {false, 0}}},
        {"swipe right: previous, swipe left: next", {swipeRight, swipeLeft}, true,
         {{true, -1}, {true, +1}}},
        {"30 + 30 + 30 changes once, at the third",
         {scroll(30, 0, true), scroll(30, 0, false), scroll(30, 0, false), scroll(30, 0, false)},
         true,
         {{true, 0}, {true, 0}, {true, -1}, {true, 0}}},
        {"a new gesture can change again",
         {scroll(-80, 0, true), scroll(-80, 0, false), scroll(-80, 0, true)},
         true,
         {{true, +1}, {true, 0}, {true, +1}}},
        {"wheel mouse passes", {scroll(100, 0, true, false)}, true, {{false, 0}}},
        {"mainly vertical passes", {scroll(50, 60, true)}, true, {{false, 0}}},
        {"momentum passes", {scroll(100, 0, false, true, true)}, true, {{false, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // One state per row: distances add up across the row's events and never leak into the next
        // row.
        ZapGestureState state;
        // Fatal, because the loop below indexes `expected` by the position in `events`.
        ASSERT_EQ(row.events.size(), row.expected.size());
        for (std::size_t i = 0; i < row.events.size(); ++i) {
            SCOPED_TRACE(i);
            auto decision = handleZapEvent(row.events[i], row.canZap, state);
            EXPECT_EQ(decision.consume, row.expected[i].consume);
            EXPECT_EQ(decision.zap, row.expected[i].zap);
        }
    }
}

TEST(FullScreenKeysTest, EscapeLeavesAndF11Toggles) {
    using Action = FullScreenKeyAction;
    struct Row {
        const char* name;
        unsigned keyval;
        bool modified;
        bool fullScreen;
        Action expected;
    };
    // Escape depends on the window being in full screen, F11 does not: it answers Toggle both
    // ways. A modifier turns either into None.
    const Row rows[] = {
        {"Escape in full screen leaves it", GDK_KEY_Escape, false, true, Action::Leave},
        {"Escape in a window passes on", GDK_KEY_Escape, false, false, Action::None},
        {"F11 in a window enters full screen", GDK_KEY_F11, false, false, Action::Toggle},
        {"F11 in full screen leaves it", GDK_KEY_F11, false, true, Action::Toggle},
        {"a modified Escape passes on", GDK_KEY_Escape, true, true, Action::None},
        {"a modified F11 passes on", GDK_KEY_F11, true, false, Action::None},
        {"other keys pass on", GDK_KEY_f, false, true, Action::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fullScreenKeyAction(row.keyval, row.modified, row.fullScreen), row.expected);
    }
}

// Player windows on fake players, reporting progress to the real stand-in.
class NativeMovieControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::ensureGtk();
    }

    testing::ModelServices services;
    testing::StandInBackend backend;

    // Opens a window on `request` and plays it to 900 s.
    std::shared_ptr<NativeMovieController> openAt900(NativeMovieRequest request,
                                                     std::function<void()> onClose) {
        // The callback goes to the controller at creation; the series callback, where a test wants
        // one, is set afterwards.
        auto controller = NativeMovieController::create(std::move(request), backend.origin(),
                                                        services.services(), std::move(onClose));
        controller->showWindow();
        // Refers to the newest fake player, so it has to be taken after showWindow has created
        // one.
        auto& player = services.players.last();
        // Player times are in milliseconds and the model's in seconds: 900'000 reads back as 900.
        player.time = 900'000;
        player.playing = true;
        services.clock.advance(0.5);
        EXPECT_DOUBLE_EQ(controller->model()->position(), 900);
        // That first tick reported the position: let the answer come back.
        EXPECT_TRUE(runUntil([&] { return controller->model()->pendingProgress().finished(); }, 10));
        return controller;
    }

    // Delays a single answer, the next one. Call it once earlier reports have been answered, as
    // openAt900 ensures, or one of those would use up the delay.
    void holdNextProgressAnswer(double seconds) {
        auto response = services.postJson(backend.origin() + "/api/test/progress-delay",
                                          {{"seconds", seconds}, {"count", 1}});
        ASSERT_TRUE(response);
    }

    int progressPosts() {
        int count = 0;
        for (const auto& entry : services.getJson(backend.origin() + "/api/test/requests")) {
            // rfind with position 0 is a prefix test. The posts under /api/test, such as the delay
            // request, do not match.
            if (entry.value("method", "") == "POST" &&
                entry.value("path", "").rfind("/api/progress", 0) == 0) {
                ++count;
            }
        }
        return count;
    }
};

// Starts from a film request and turns it into the first of two episodes, "serie:5:1" and
// "serie:5:2".
NativeMovieRequest episodeRequest() {
    auto request = testing::filmRequest(0, 1800);
    request.kind = "serie";
    for (int i = 1; i <= 2; ++i) {
        NativeEpisode episode;
        episode.key = "serie:5:" + std::to_string(i);
        episode.title = "Épisode " + std::to_string(i);
        request.episodes.push_back(episode);
    }
    // Both keys must name an entry of the list above, so that the model can find which episode is
    // playing and what follows it.
    request.key = request.progressKey = "serie:5:1";
    request.title = "Épisode 1";
    return request;
}

TEST_F(NativeMovieControllerTest, TheWindowIsTitledBlackAndAtLeastTheMinimumSize) {
    auto controller = openAt900(testing::filmRequest(0, 3600), [] {});
    EXPECT_EQ(controller->window().get_title(), "Le Film");
    int width = 0, height = 0;
    controller->window().get_default_size(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 760);
    int minWidth = 0, minHeight = 0;
    // The minimum is a size request on the window's child, which keeps the window from shrinking
    // below it.
    controller->window().get_child()->get_size_request(minWidth, minHeight);
    EXPECT_EQ(minWidth, 980);
    EXPECT_EQ(minHeight, 560);
    EXPECT_TRUE(controller->window().has_css_class("aurelune-player"));
    controller->close();
}

TEST_F(NativeMovieControllerTest, AnEpisodeWindowReportsItsRequestOnlyAfterTheLastProgressAnswer) {
    std::optional<NativeMovieRequest> closedWith;
    int plainCloses = 0;
    auto controller = openAt900(episodeRequest(), [&] { ++plainCloses; });
    controller->setOnSeriesClosed([&](const NativeMovieRequest& r) { closedWith = r; });
    // Held for 2 s while the check below asks for 1.5 s, so timer imprecision cannot fail the
    // test.
    holdNextProgressAnswer(2.0);
    int before = progressPosts();

    auto closedAt = std::chrono::steady_clock::now();
    controller->close();
    // Checked before the main loop runs again: the callback must not come from inside close().
    EXPECT_FALSE(closedWith) << "the owner is told only after the last report";
    ASSERT_TRUE(runUntil([&] { return closedWith.has_value(); }, 15));
    auto waited = std::chrono::steady_clock::now() - closedAt;
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_EQ(closedWith->progressKey, "serie:5:1");
    // The series callback replaces the plain one; the owner is not told twice.
    EXPECT_EQ(plainCloses, 0);
    EXPECT_EQ(progressPosts(), before + 1);
}

TEST_F(NativeMovieControllerTest, OtherKindsAndEpisodesWithoutSeriesCallbackCallOnClose) {
    // The second pass sets no series callback, so an episode has to fall back to the callback
    // given at creation.
    for (bool episode : {false, true}) {
        SCOPED_TRACE(episode ? "episode without onSeriesClosed" : "film");
        int closes = 0;
        auto controller = openAt900(episode ? episodeRequest() : testing::filmRequest(0, 3600),
                                    [&] { ++closes; });
        controller->close();
        ASSERT_TRUE(runUntil([&] { return closes == 1; }, 10));
    }
}

TEST_F(NativeMovieControllerTest, ASecondCloseSendsNoSecondReportAndNoSecondCallback) {
    int closes = 0;
    auto controller = openAt900(testing::filmRequest(0, 3600), [&] { ++closes; });
    // Counted after openAt900 has settled its own report, so the closing report is the only one
    // expected on top.
    int before = progressPosts();
    controller->close();
    controller->close();
    controller->window().close();  // the title bar's close, after the overlay's
    ASSERT_TRUE(runUntil([&] { return closes >= 1; }, 10));
    // Waits on after the first callback, so that a late second callback or report would still be
    // seen by the counts below.
    testing::runFor(0.5);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(progressPosts(), before + 1);
    EXPECT_FALSE(controller->model()->timerRunning());
}

TEST_F(NativeMovieControllerTest, TheTitleBarsCloseHidesTheWindowAndRoutesOnce) {
    int closes = 0;
    auto controller = openAt900(testing::filmRequest(0, 3600), [&] { ++closes; });
    controller->window().close();
    ASSERT_TRUE(runUntil([&] { return closes == 1; }, 10));
    EXPECT_FALSE(controller->windowVisible());
    // The window still exists for its owner, who closes listed windows again.
    EXPECT_TRUE(GTK_IS_WINDOW(controller->window().gobj()));
    // The owner may still call these on a closed window; neither may bring it back or report
    // again.
    controller->close();
    controller->toggleFullScreen();
    // Drops the test's reference and then runs the loop, so work still queued has to cope with
    // that and must not call the callback again.
    controller.reset();
    testing::runFor(0.2);
    EXPECT_EQ(closes, 1);
}

TEST_F(NativeMovieControllerTest, TheTitleFollowsTheRequest) {
    auto controller = openAt900(episodeRequest(), [] {});
    controller->model()->playEpisode(+1);
    EXPECT_EQ(controller->window().get_title(), "Épisode 2");
    controller->close();
}

// The card over the picture follows the model's offer: the countdown opens
// the next episode; the diagnostics panel cancels it and hides the card.
TEST_F(NativeMovieControllerTest, AnEndedEpisodeShowsItsEndCardAndTheCountdownOpensTheNext) {
    auto controller = NativeMovieController::create(testing::seriesRequest(0, {1, 1}),
                                                    backend.origin(), services.services(), [] {});
    controller->showWindow();
    auto& model = *controller->model();
    auto* view = dynamic_cast<NativeMovieView*>(controller->window().get_child());
    ASSERT_TRUE(view);
    // The card is reached through the widget tree, as the first child of the view's slot; both
    // casts fail the test if that arrangement changes.
    auto* card = dynamic_cast<EpisodeEndCard*>(view->endCardSlot().get_first_child());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->get_visible());

    // The order matters. A first tick lets the model read a position 1 s before the end of 1800 s,
    // the window is then marked active because an inactive one gets no countdown, and only the
    // next tick sees the player as ended and makes the offer.
    auto endEpisode = [&] {
        auto& player = services.players.last();
        player.length = 1'800'000;
        player.showPictures(10, 1'799'000);
        services.clock.advance(0.5);
        model.setWindowActive(true);
        player.currentState = PlayerState::Ended;
        services.clock.advance(0.5);
    };
    endEpisode();
    ASSERT_TRUE(card->content());
    EXPECT_TRUE(card->get_visible());
    EXPECT_EQ(card->content()->title, "Épisode 2");
    EXPECT_EQ(card->content()->status, "Lecture dans 10 s");

    // The panel hides the slot, not the card, so closing it brings the card back. The cancelled
    // countdown stays cancelled.
    view->setDiagnosticsShown(true);
    EXPECT_FALSE(view->endCardSlot().get_visible());
    EXPECT_EQ(card->content()->status, "Lecture automatique annulée");
    view->setDiagnosticsShown(false);
    EXPECT_TRUE(view->endCardSlot().get_visible());
    // One second more than the countdown's 10, so a countdown still running would have opened the
    // next episode.
    services.clock.advance(11);
    EXPECT_EQ(services.players.created.size(), 1u) << "a cancelled countdown opens nothing";

    // Emits the button's signal directly, without a pointer. The offer outlives its countdown, so
    // this still opens the next episode.
    g_signal_emit_by_name(card->playNowButton().gobj(), "clicked");
    EXPECT_EQ(services.players.created.size(), 2u);
    EXPECT_EQ(controller->window().get_title(), "Épisode 2");
    EXPECT_FALSE(card->get_visible());
    controller->close();
}

// The countdown either runs out, opening the next episode after reporting
// the ended one, or a hook stops it and nothing opens. Each row runs in a
// process of its own (ctest runs each instance alone), so the focus that an
// earlier row's window leaves behind cannot decide whether the offer counts down.
struct CountdownRow {
    const char* name;
    // Called once the countdown is running, with the controller whose window shows it.
    std::function<void(NativeMovieController&)> hook;
    bool opensNext;
};

class NativeMovieControllerCountdownTest : public NativeMovieControllerTest,
                                           public ::testing::WithParamInterface<CountdownRow> {};

TEST_P(NativeMovieControllerCountdownTest, OpensTheNextUnlessAHookStopsIt) {
    const CountdownRow& row = GetParam();
    // The baseline for the player count at the end: one more for the first episode, two more when
    // the next one opens.
    std::size_t createdBefore = services.players.created.size();
    auto controller = NativeMovieController::create(
        testing::seriesRequest(0, {1, 1}), backend.origin(), services.services(), [] {});
    controller->showWindow();
    auto& model = *controller->model();
    auto* view = dynamic_cast<NativeMovieView*>(controller->window().get_child());
    ASSERT_TRUE(view);
    auto* card = dynamic_cast<EpisodeEndCard*>(view->endCardSlot().get_first_child());
    ASSERT_TRUE(card);
    auto& player = services.players.last();
    player.length = 1'800'000;
    player.showPictures(10, 1'799'000);
    services.clock.advance(0.5);
    // The first tick's report must be answered before reports are counted, or it could pass for
    // the ended episode's report later.
    ASSERT_TRUE(runUntil([&] { return model.pendingProgress().finished(); }, 10));
    int reportsBefore = progressPosts();
    // The display is shared with other tests, whose windows may take the focus
    // while the loop runs; from here on the fake clock drives everything
    // without running the loop, so the window stays active as set.
    model.setWindowActive(true);
    player.currentState = PlayerState::Ended;
    services.clock.advance(0.5);
    ASSERT_TRUE(card->content());
    ASSERT_EQ(card->content()->status, "Lecture dans 10 s");

    row.hook(*controller);
    if (!row.opensNext) {
        ASSERT_TRUE(card->content());
        // Searching backwards from position 0 can only match at the start, so npos means that the
        // status does not begin with the countdown's words.
        EXPECT_EQ(card->content()->status.rfind("Lecture dans", 0), std::string::npos)
            << "the hook stops the countdown at once: " << card->content()->status;
    }
    services.clock.advance(11);
    // Without a stop, the 11 s outlast the 10 s countdown and a second player appears; with one,
    // the first stays alone.
    EXPECT_EQ(services.players.created.size(), createdBefore + (row.opensNext ? 2 : 1));
    if (row.opensNext) {
        EXPECT_EQ(controller->window().get_title(), "Épisode 2");
        EXPECT_TRUE(runUntil([&] { return progressPosts() > reportsBefore; }, 10))
            << "the ended episode is reported";
    } else {
        // Leaving the screen may also take the focus, after which the
        // model offers the episode again without a countdown: either way
        // no countdown is left.
        ASSERT_TRUE(card->content());
        EXPECT_EQ(card->content()->status.rfind("Lecture dans", 0), std::string::npos)
            << card->content()->status;
    }
    controller->close();
    testing::runFor(0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, NativeMovieControllerCountdownTest,
    ::testing::Values(CountdownRow{"NothingStopsIt", [](NativeMovieController&) {}, true},
                      CountdownRow{"TheViewLeavesTheScreen",
                                   [](NativeMovieController& c) {
                                       // The view is back on the screen when the hook returns, so
                                       // it is the leaving itself that must stop the countdown,
                                       // not the state found later.
                                       c.window().get_child()->unmap();
                                       c.window().get_child()->map();
                                   },
                                   false},
                      CountdownRow{"TheWindowLosesTheFocus",
                                   [](NativeMovieController& c) {
                                       // The player's window has the focus, then
                                       // another window takes it.
                                       c.window().present();
                                       // Without this wait the window might not be active yet, and
                                       // the check for lost focus below would pass before any
                                       // focus had moved.
                                       EXPECT_TRUE(runUntil(
                                           [&] { return c.window().is_active(); }, 10));
                                       // Lives only as long as the hook, so the focus may return
                                       // to the player afterwards; that must not restart the
                                       // countdown.
                                       Gtk::Window other;
                                       other.set_default_size(200, 120);
                                       other.present();
                                       EXPECT_TRUE(runUntil(
                                           [&] { return !c.window().is_active(); }, 10));
                                   },
                                   false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(NativeMovieControllerTest, TheEndCardShowsTheArtworkOrItsPlaceholder) {
    struct Row {
        const char* name;
        std::string artwork;
        bool shown;
    };
    const Row rows[] = {
        {"a poster of the stand-in", backend.origin() + "/artwork/serie-7.png", true},
        {"an address the stand-in does not serve", backend.origin() + "/artwork/none.png", false},
        {"no address", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The card uses the offer and the clients, so it is declared last and goes first. Fresh
        // objects for each row keep one row's picture out of the next.
        NextEpisodeOffer offer(services.clock);
        EpisodeArtworkClients clients(backend.origin(), services.http, services.http);
        EpisodeEndCard card(offer, &clients);
        offer.offer({"Marée basse", "", row.artwork}, false, [] { return false; }, [] {});
        // A picture that should come ends the wait early, while the other rows sit out the full
        // 1.5 s to show that none arrives.
        bool answered = testing::runUntil([&] { return card.showsArtwork(); }, row.shown ? 10 : 1.5);
        EXPECT_EQ(answered, row.shown);
        EXPECT_EQ(card.showsArtwork(), row.shown);
    }
}

// Artwork on another host than the backend's goes through the system's
// proxy, as the rest of the outside traffic; the backend's own never does.
TEST_F(NativeMovieControllerTest, OutsideArtworkGoesThroughTheSystemProxy) {
    testing::TempDir folder;
    writePoster(folder / "poster.png");
    // The proxy answers any absolute address with the file of its path.
    testing::LocalFileServer proxy(folder.path());
    // Set before the controller exists, so whatever it builds already sees the proxy. no_proxy is
    // removed so that an exception in the surrounding environment cannot bypass it. Both are
    // restored after the controller has gone.
    ScopedEnvironment httpProxy("http_proxy", proxy.url(""));
    ScopedEnvironment noProxy("no_proxy", "");
    auto controller = NativeMovieController::create(testing::seriesRequest(0, {1, 1}),
                                                    backend.origin(), services.services(), [] {});
    auto* view = dynamic_cast<NativeMovieView*>(controller->window().get_child());
    ASSERT_TRUE(view);
    auto* card = dynamic_cast<EpisodeEndCard*>(view->endCardSlot().get_first_child());
    ASSERT_TRUE(card);
    // Uses the controller's own offer, and so the card and the clients it built itself: their
    // choice of route is what is tested.
    auto* offer = controller->nextEpisodeOffer();
    ASSERT_TRUE(offer);

    struct Row {
        const char* name;
        std::string artwork;
        int proxied;
    };
    const Row rows[] = {
        // A reserved name: without the proxy it resolves nowhere.
        {"a poster on another host", "http://artwork.example/poster.png", 1},
        {"a poster of the stand-in", backend.origin() + "/artwork/serie-7.png", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The proxy's counter runs on over the rows, so each one looks at its own difference.
        const int before = proxy.requests();
        offer->offer({"Mar\u00e9e basse", "", row.artwork}, false, [] { return false; }, [] {});
        EXPECT_TRUE(runUntil([&] { return card->showsArtwork(); }, 10));
        EXPECT_EQ(proxy.requests() - before, row.proxied);
        // Clears the picture, so the next row cannot pass on the one already shown.
        offer->reset();
        EXPECT_FALSE(card->showsArtwork());
    }
    controller->close();
    testing::runFor(0.2);
}

} // namespace
} // namespace aurelune
