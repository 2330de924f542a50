// The overlay over a model on fake players and a fake clock, in a real
// window under Xvfb: when the bars show and hide, what the cards say, and
// what each control asks of the model.

#include "player/window/EpisodeEndCard.hpp"
#include "support/ClosedPort.hpp"
#include "support/ModelHarness.hpp"
#include "support/StandInBackend.hpp"
#include "NativeMovieViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;
using testing::ModelHarness;

// The harness supplies the model, its fake players and a fake clock; the view is built over that
// model and the window over that view. The view runs on the same clock, so advancing it passes the
// hide delay without waiting. The members are public because the case tables hold functions that
// reach them through a NativeMovieViewTest reference, which protected access would not allow from
// a derived test class.
class NativeMovieViewTest : public ::testing::Test {
public:
    // Runs once, before the suite's first test, as GTK has to be ready before a widget is made.
    static void SetUpTestSuite() { testing::ensureGtkForView(); }

    // Opens the request and shows its view in a window.
    NativeMovieView& show(NativeMovieRequest request,
                          const std::string& origin = testing::testOrigin, int width = 1280) {
        // The model comes first, since the view takes it. A test that shows a second item must
        // drop the old window and view beforehand: assigning the new view destroys the old one
        // while the old window still stands on it.
        harness.open(std::move(request), origin);
        view = std::make_unique<NativeMovieView>(
            harness.model, [this] { ++closes; }, [this] { ++fullScreens; }, harness.clock);
        window = std::make_unique<testing::ViewWindow>(*view, width);
        return *view;
    }

    // The player shows pictures at `seconds` of a media of `length` seconds.
    void play(double seconds, double length = 3600) {
        // The fake player counts in milliseconds, so play(725.4, 5400) sets a length of 5,400,000
        // and a position of 725,400. The picture total rises by 25 on each call, so the player
        // looks alive even when the position is the same.
        auto& player = harness.player();
        player.length = static_cast<std::int64_t>(length * 1000);
        player.showPictures(player.stats.displayedPictures + 25,
                            static_cast<std::int64_t>(seconds * 1000));
        // The tick lets the model take up the player's new figures, so tests can check the view
        // straight after play().
        harness.tick();
    }

    // Asks both the view's flag and the widgets themselves, since a bar can be flagged as shown
    // without being on screen.
    bool barsShown() {
        return view->controlsShown() && view->topBar().is_drawable() &&
               view->bottomBar().is_drawable();
    }
    // Not the opposite of barsShown(): with the flag off and one bar still visible, both return
    // false, so a half-hidden state fails either check.
    bool barsHidden() {
        return !view->controlsShown() && !view->topBar().get_visible() &&
               !view->bottomBar().get_visible();
    }

    // The cast to a reference throws when the control is no button, so a wrong control ends the
    // test and gives no null pointer.
    Gtk::Button& button(PlayerControl control) {
        return dynamic_cast<Gtk::Button&>(view->bottomBar().widget(control));
    }

    // Goes from the outside in: the window stands on the view, and the view on the model. Tests
    // also call it at the top of a loop to start afresh; before the first show() there is no model
    // yet and it does nothing.
    void TearDown() override {
        window.reset();
        view.reset();
        if (harness.model) {
            // The last progress report must be over before its client goes.
            harness.model->stopPlayback();
            EXPECT_TRUE(testing::runUntil(
                [&] { return harness.model->pendingProgress().finished(); }, 10));
        }
    }

    // Members are destroyed in reverse order, so the harness with its clock and model outlives the
    // view and the window.
    ModelHarness harness;
    std::unique_ptr<NativeMovieView> view;
    std::unique_ptr<testing::ViewWindow> window;
    // The view's callbacks only count here and close nothing. The counts run on through a test's
    // loop, so checks compare with the value before the click.
    int closes = 0;
    int fullScreens = 0;
};

TEST_F(NativeMovieViewTest, BarsHideFourSecondsAfterTheLastInteraction) {
    show(testing::filmRequest(0, 3600));
    play(1);
    ASSERT_TRUE(barsShown()) << "shown when the view appears";

    // The two steps add up to only 3.6 s; the rest of the 4 s passes in play(), which runs after
    // the view has appeared.
    harness.clock.advance(3.4);
    EXPECT_TRUE(barsShown());
    harness.clock.advance(0.2);
    EXPECT_TRUE(barsHidden()) << "4 s after appearing";

    struct Interaction {
        const char* name;
        std::function<void()> act;
    };
    const Interaction interactions[] = {
        {"pointer movement", [&] { testing::movePointer(*view); }},
        {"click on the picture", [&] { testing::clickPicture(*view); }},
        {"a key", [&] { testing::pressKey(*view, GDK_KEY_Tab); }},
    };
    // The bars are hidden at the start of each pass, so the first act() also proves that the
    // interaction brings them back.
    for (const auto& interaction : interactions) {
        SCOPED_TRACE(interaction.name);
        interaction.act();
        EXPECT_TRUE(barsShown());
        harness.clock.advance(2);
        interaction.act();  // restarts the delay
        // This is 5.9 s after the first interaction but 3.9 s after the second. Bars still shown
        // here mean that the delay was restarted; 0.2 s later they are gone.
        harness.clock.advance(3.9);
        EXPECT_TRUE(barsShown());
        harness.clock.advance(0.2);
        EXPECT_TRUE(barsHidden());
    }
}

TEST_F(NativeMovieViewTest, APointerAtRestDoesNotKeepTheBarsUp) {
    show(testing::filmRequest(0, 3600));
    play(1);
    testing::movePointer(*view, 600, 740);  // onto the bottom bar
    harness.clock.advance(4.1);
    ASSERT_TRUE(barsHidden());
    // The bar vanishes from under the pointer: GTK reports the pointer over
    // the picture again, at the same place.
    testing::movePointer(*view, 600, 740);
    // If the repeated report counted as movement, the bars would come back each time they hid
    // under a resting pointer, and would not stay away.
    EXPECT_TRUE(barsHidden());
    // One pixel is enough to count as real movement.
    testing::movePointer(*view, 601, 740);
    EXPECT_TRUE(barsShown());
}

TEST_F(NativeMovieViewTest, BarsStayWhilePausedTheSliderIsHeldOrAMenuIsOpen) {
    // The actions take the fixture and look up the view when they run, because every pass opens a
    // new one.
    struct Case {
        const char* name;
        std::function<void(NativeMovieViewTest&)> hold;
        std::function<void(NativeMovieViewTest&)> release;
    };
    const Case cases[] = {
        {"paused",
         [](NativeMovieViewTest& t) { testing::click(t.button(PlayerControl::PlayPause)); },
         [](NativeMovieViewTest& t) { testing::click(t.button(PlayerControl::PlayPause)); }},
        {"slider held", [](NativeMovieViewTest& t) { t.view->bottomBar().timeline().beginDrag(); },
         [](NativeMovieViewTest& t) { t.view->bottomBar().timeline().endDrag(); }},
        {"track menu open", [](NativeMovieViewTest& t) { t.view->bottomBar().subtitleMenu().popup(); },
         [](NativeMovieViewTest& t) { t.view->bottomBar().subtitleMenu().popdown(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The record of fake players is emptied only after TearDown() has stopped the model that
        // played on them.
        harness.players.created.clear();
        show(testing::filmRequest(0, 3600));
        play(1);
        c.hold(*this);
        // Well past the 4 s delay, so only the hold can keep the bars up.
        harness.clock.advance(10);
        EXPECT_TRUE(barsShown());
        c.release(*this);
        harness.clock.advance(3.9);
        EXPECT_TRUE(barsShown()) << "the release counts as an interaction";
        harness.clock.advance(0.2);
        EXPECT_TRUE(barsHidden());
    }
}

TEST_F(NativeMovieViewTest, SpaceBarTogglesPlayOnlyWhileTheBarsAreShown) {
    show(testing::filmRequest(0, 3600));
    play(1);
    auto& player = harness.player();

    // pressKey() tells whether the view took the key: true for the shortcut, false for the key
    // with a modifier below.
    EXPECT_TRUE(testing::pressKey(*view, GDK_KEY_space));
    EXPECT_TRUE(harness.model->paused());
    EXPECT_FALSE(player.playing);
    EXPECT_TRUE(testing::pressKey(*view, GDK_KEY_space));
    EXPECT_FALSE(harness.model->paused());
    EXPECT_TRUE(player.playing);

    // With a modifier it is not the shortcut.
    EXPECT_FALSE(testing::pressKey(*view, GDK_KEY_space, GDK_CONTROL_MASK));
    EXPECT_FALSE(harness.model->paused());

    harness.clock.advance(4.1);
    ASSERT_TRUE(barsHidden());
    // The same key now only brings the bars back; a second press would find them shown and toggle.
    testing::pressKey(*view, GDK_KEY_space);
    EXPECT_FALSE(harness.model->paused()) << "no toggle while the bars are hidden";
    EXPECT_TRUE(player.playing);
    EXPECT_TRUE(barsShown()) << "but the bars come back";
}

TEST_F(NativeMovieViewTest, TheViewKeepsTheFocusWhenTheBarsHideWithIt) {
    show(testing::filmRequest(0, 3600));
    play(1);
    // The focus starts on a button that is hidden along with the bars, so hiding them takes away
    // the focused widget.
    view->detailsButton().grab_focus();
    ASSERT_EQ(window->window().get_focus(), &view->detailsButton());
    harness.clock.advance(4.1);
    ASSERT_TRUE(barsHidden());
    // Keys go to the focus: without it they would never reach the view.
    EXPECT_EQ(window->window().get_focus(), view.get());
}

TEST_F(NativeMovieViewTest, DraggingSeeksOnceAtReleaseAndTheModelNeverMovesTheThumb) {
    show(testing::filmRequest(0, 5400));
    play(725.4, 5400);
    auto& timeline = view->bottomBar().timeline();
    auto& time = dynamic_cast<Gtk::Label&>(view->bottomBar().widget(PlayerControl::Time));
    ASSERT_TRUE(timeline.is_drawable());
    // The slider counts in seconds, with the media's length as its upper end.
    EXPECT_DOUBLE_EQ(timeline.get_adjustment()->get_upper(), 5400);
    EXPECT_DOUBLE_EQ(timeline.get_value(), 725.4);
    // The fraction is cut off: 725.4 s is 12 minutes and 5 seconds, and 5400 s is an hour and a
    // half.
    EXPECT_EQ(time.get_text().raw(), "0:12:05 / 1:30:00");

    timeline.beginDrag();
    EXPECT_DOUBLE_EQ(timeline.seekPosition(), 725.4) << "a drag starts at the model's position";
    // The thumb is moved in two ways, by dragTo() and by the range's own value change. Both must
    // update the seek position without asking the player for anything.
    timeline.dragTo(2000);
    timeline.set_value(3000);  // the range's own pointer handling
    EXPECT_DOUBLE_EQ(timeline.seekPosition(), 3000);
    // Playback goes on meanwhile: the model's position must not move the thumb.
    play(730, 5400);
    play(731, 5400);
    // The model did follow playback to 731 s, so the thumb below stays at 3000 because of the drag
    // and not for want of an update.
    EXPECT_DOUBLE_EQ(harness.model->position(), 731);
    EXPECT_DOUBLE_EQ(timeline.get_value(), 3000);
    EXPECT_EQ(time.get_text().raw(), "0:50:00 / 1:30:00") << "the shown position is the thumb's";
    EXPECT_TRUE(harness.player().seeks.empty()) << "no seek during the drag";

    timeline.endDrag();
    // One seek for the whole drag, to the last thumb position: 3000 s is 3,000,000 ms. The stop at
    // 2000 s leaves no trace.
    EXPECT_EQ(harness.player().seeks, std::vector<std::int64_t>{3'000'000});
    EXPECT_FALSE(timeline.seeking());

    // After the drag the slider follows the model again.
    play(3001, 5400);
    EXPECT_DOUBLE_EQ(timeline.get_value(), 3001);
    // Following the model changes the slider's value as well, and that change must not be taken
    // for a seek by the user: the count stays at one.
    EXPECT_EQ(harness.player().seeks.size(), 1u);
}

TEST_F(NativeMovieViewTest, AKeyboardStepOnTheSliderSeeksAtOnce) {
    show(testing::filmRequest(0, 600));
    play(100, 600);
    auto& timeline = view->bottomBar().timeline();
    // This is the signal GTK's own key bindings send to a range, so the keyboard's path is taken
    // without needing the focus. No drag begins or ends here, so the seek has to come from the
    // step itself: from 100 s to 110 s.
    g_signal_emit_by_name(timeline.gobj(), "move-slider", GTK_SCROLL_STEP_RIGHT);
    EXPECT_EQ(harness.player().seeks, std::vector<std::int64_t>{110'000});
}

TEST_F(NativeMovieViewTest, LoadingAndErrorCardsFollowTheModel) {
    struct Case {
        const char* name;
        NativeMovieRequest request;
        std::string closeText;
    };
    auto live = testing::liveRequest();
    // Nothing needs to exist at this address: whether the open succeeds is decided by the fake
    // players' acceptMedia.
    live.testURL = "file:///nowhere/live.ts";
    const Case cases[] = {
        {"film", testing::filmRequest(0, 3600), "Revenir"},
        {"live channel", live, "Retour aux cha\u00eenes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Set before show(), which opens the item at once; the previous pass ended with media
        // being refused.
        harness.players.acceptMedia = true;
        show(c.request);
        EXPECT_TRUE(view->loadingCard().is_drawable());
        EXPECT_EQ(view->loadingLabel().get_text().raw(), "Chargement de la vid\u00e9o\u2026");
        EXPECT_FALSE(view->errorCard().get_visible());
        EXPECT_TRUE(view->assistanceSlot().get_visible());

        // A player that takes no media fails the open.
        harness.players.acceptMedia = false;
        harness.model->retryPlayback();
        ASSERT_TRUE(view->errorCard().is_drawable());
        EXPECT_FALSE(view->loadingCard().get_visible());
        EXPECT_FALSE(view->assistanceSlot().get_visible()) << "no assistance over the error";
        EXPECT_EQ(view->errorText().get_text().raw(), "Adresse vid\u00e9o invalide.");
        EXPECT_EQ(view->errorCloseButton().get_label().raw(), c.closeText);

        // Lets the hide delay run out, so that the check after the retry can tell whether a click
        // on the card brought the bars back.
        harness.clock.advance(10);
        const auto players = harness.playerCount();
        harness.players.acceptMedia = true;
        testing::click(view->retryButton());
        // Exactly one more player: the retry makes a new one, and makes it only once.
        EXPECT_EQ(harness.playerCount(), players + 1) << "retry reopens";
        EXPECT_FALSE(view->errorCard().get_visible());
        EXPECT_TRUE(view->loadingCard().is_drawable());
        EXPECT_FALSE(view->controlsShown()) << "the card's buttons do not show the bars";

        play(5);
        EXPECT_FALSE(view->loadingCard().get_visible()) << "gone once the picture runs";

        harness.players.acceptMedia = false;
        // Fails the open again, this time after pictures have run, to bring back the card for its
        // two other buttons.
        harness.model->retryPlayback();
        const int before = closes;
        testing::click(view->errorCloseButton());
        // The callback only counts, so the view is still there for the click on the details
        // button.
        EXPECT_EQ(closes, before + 1);
        testing::click(view->errorDetailsButton());
        EXPECT_TRUE(view->diagnosticsShown());
    }
}

// Long texts wrap inside the cards instead of widening them: in a wide
// window a card stops at its maximum width, centred; in a narrow one it
// shrinks to fit, still centred.
TEST_F(NativeMovieViewTest, CardsStopAtTheirMaximumWidthCentredAndShrinkToFit) {
    // Six repeats make over 300 characters, far more than one line of a card can hold.
    std::string longText;
    for (int i = 0; i < 6; ++i) {
        longText += "Les Veilleurs du port, la longue nuit de la mar\u00e9e basse ";
    }
    enum class Card { Error, EndCard };
    // One row is one card to measure. The maximum is the width it may reach in a wide window, the
    // margin the space it must leave on each side in a narrow one.
    struct Row {
        const char* name;
        Card card;
        std::string subtitle;
        int maximum;
        int margin;  // around the card, inside the window
    };
    const Row rows[] = {
        {"error card", Card::Error, "", 580, 0},
        {"end card with a long title", Card::EndCard, "", EpisodeEndCard::kMaximumWidth,
         EpisodeEndCard::kOuterMargin},
        {"end card with a long subtitle too", Card::EndCard, longText,
         EpisodeEndCard::kMaximumWidth, EpisodeEndCard::kOuterMargin},
    };
    // The wide window is over twice the error card's maximum of 580, while the narrow one is below
    // it and forces that card to shrink.
    const int wide = 1200;
    const int narrow = 480;
    for (const auto& row : rows) {
        for (int width : {wide, narrow}) {
            SCOPED_TRACE(std::string(row.name) + " in a window " + std::to_string(width) +
                         " wide");
            TearDown();
            auto request = testing::filmRequest(0, 3600);
            request.title = longText;
            // The error card needs an open that fails; the end card needs one that works, so that
            // no error is in the way.
            harness.players.acceptMedia = row.card == Card::EndCard;
            show(request, testing::testOrigin, width);

            NextEpisodeOffer offer(harness.clock);
            EpisodeEndCard* endCard = nullptr;
            Gtk::Widget* card = nullptr;
            if (row.card == Card::Error) {
                harness.model->retryPlayback();
                card = &view->errorCard();
            } else {
                endCard = Gtk::make_managed<EpisodeEndCard>(offer);
                // The end card is not made by the view here: the test puts its own into the slot,
                // with an offer it controls.
                view->endCardSlot().append(*endCard);
                offer.offer({longText, row.subtitle, ""}, false, [] { return false; }, [] {});
                card = &endCard->frame();
            }
            // A widget has no size until the main loop has laid it out, so the bounds are read
            // only after that.
            ASSERT_TRUE(testing::runUntil(
                [&] { return card->is_drawable() && card->get_width() > 0; }, 10));
            // The right-hand gap below is worked out from the requested width, which holds only if
            // the view really got it.
            ASSERT_EQ(view->get_width(), width);

            graphene_rect_t bounds;
            ASSERT_TRUE(gtk_widget_compute_bounds(card->gobj(), GTK_WIDGET(view->gobj()), &bounds));
            const double left = bounds.origin.x;
            // The gap on the right of the card. In the wide window an error card of 580 has 310 on
            // its left, and 1200 - (310 + 580) leaves 310 here too.
            const double right = width - (bounds.origin.x + bounds.size.width);
            // An odd number of spare pixels cannot be split evenly, hence the tolerance of one.
            EXPECT_NEAR(left, right, 1.0) << "centred";
            if (width == wide) {
                EXPECT_EQ(bounds.size.width, row.maximum) << "long texts fill the card's width";
            } else {
                // The card gives up its margin on both sides; with the error card's margin of 0 it
                // may fill the whole 480.
                EXPECT_LE(bounds.size.width, width - 2 * row.margin);
                EXPECT_GE(left, row.margin);
            }
            if (endCard) {
                // The card refers to the offer, which ends with this pass, while the view lives on
                // until the next TearDown(). Taking the card out first keeps it from outliving its
                // offer.
                view->endCardSlot().remove(*endCard);
            }
        }
    }
}

TEST_F(NativeMovieViewTest, TopBarNamesItsCloseButtonAfterTheKindOfItem) {
    struct Case {
        const char* name;
        NativeMovieRequest request;
        std::string label;
    };
    const Case cases[] = {
        {"series", testing::seriesRequest(0, {1, 1}), "\u00c9pisodes"},
        {"film", testing::filmRequest(0, 3600), "Fermer"},
        {"live", testing::liveRequest(), "Fermer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        show(c.request);
        // The three requests share one title, so only the button's label tells the kinds apart.
        EXPECT_EQ(view->titleLabel().get_text().raw(), "Le Film");
        EXPECT_EQ(view->closeButton().get_label().raw(), c.label);
        const int before = closes;
        testing::click(view->closeButton());
        EXPECT_EQ(closes, before + 1);
    }
}

TEST_F(NativeMovieViewTest, DetailsSwapTheEndCardForTheDiagnosticsPanel) {
    show(testing::filmRequest(0, 3600));
    play(1);
    EXPECT_TRUE(view->endCardSlot().get_visible());
    EXPECT_FALSE(view->diagnosticsSlot().get_visible());

    harness.clock.advance(3);
    testing::click(view->detailsButton());
    EXPECT_TRUE(view->diagnosticsShown());
    EXPECT_TRUE(view->diagnosticsSlot().get_visible());
    EXPECT_FALSE(view->endCardSlot().get_visible());
    // 6 s after play() but 3 s after the click: the bars are still up only because the click
    // restarted the delay.
    harness.clock.advance(3);
    EXPECT_TRUE(barsShown()) << "the button counts as an interaction";

    harness.clock.advance(2);
    // 5 s after the click. An open diagnostics panel does not hold the bars the way a pause or an
    // open menu does.
    ASSERT_TRUE(barsHidden());
    // Called while the bars are hidden, so the check below shows that closing the panel brings
    // them back.
    view->closeDiagnostics();
    EXPECT_FALSE(view->diagnosticsShown());
    EXPECT_TRUE(view->endCardSlot().get_visible());
    EXPECT_TRUE(barsShown());
}

TEST_F(NativeMovieViewTest, ControlRowCallsTheModelAndShowsTheBars) {
    show(testing::seriesRequest(1, {1, 1, 1}));
    play(100, 1800);
    auto& bar = view->bottomBar();

    testing::click(button(PlayerControl::BackTen));
    testing::click(button(PlayerControl::ForwardTen));
    // Both steps count from the model's 100 s. No tick comes between the clicks, so the second
    // gives 110 s and not 90 + 10.
    EXPECT_EQ(harness.player().seeks, (std::vector<std::int64_t>{90'000, 110'000}));

    testing::click(button(PlayerControl::FullScreen));
    EXPECT_EQ(fullScreens, 1);
    EXPECT_EQ(button(PlayerControl::FullScreen).get_tooltip_text().raw(), "Plein \u00e9cran");

    EXPECT_TRUE(testing::usable(bar.widget(PlayerControl::PreviousEpisode)));
    harness.clock.advance(3.5);
    testing::click(button(PlayerControl::NextEpisode));
    // The request starts on the second of three episodes, so one step forward reaches the last.
    EXPECT_EQ(harness.model->request().key, "serie:5:3");
    harness.clock.advance(3.5);
    // 7 s have passed in two steps of 3.5 s; the click between them is what keeps the bars up.
    EXPECT_TRUE(barsShown());
    EXPECT_FALSE(bar.widget(PlayerControl::NextEpisode).is_sensitive()) << "last episode";
    testing::click(button(PlayerControl::PreviousEpisode));
    EXPECT_EQ(harness.model->request().key, "serie:5:2");

    // Live controls are not part of an episode's row.
    EXPECT_FALSE(bar.widget(PlayerControl::LiveBadge).get_visible());
    EXPECT_FALSE(bar.widget(PlayerControl::PreviousChannel).get_visible());
}

TEST_F(NativeMovieViewTest, ANewItemShowsTheBars) {
    show(testing::seriesRequest(0, {1, 1}));
    play(100, 1800);
    harness.clock.advance(4.1);
    ASSERT_TRUE(barsHidden());
    // The change is made on the model, without touching a control, so the bars return because of
    // the new item and not because of a click.
    harness.model->playEpisode(+1);  // as the next-episode offer does
    EXPECT_TRUE(barsShown());
}

TEST_F(NativeMovieViewTest, LiveRowOffersChannelsButNoSlider) {
    // A test address fetches no channel list.
    auto request = testing::liveRequest();
    request.testURL = "http://127.0.0.1:9/live.ts";
    show(request);
    // The stream is given a length of 60 s on purpose: the slider must stay away because the
    // channel is live, not because there is no length to show.
    play(20, 60);
    auto& bar = view->bottomBar();
    EXPECT_FALSE(bar.timeline().get_visible());
    EXPECT_TRUE(bar.widget(PlayerControl::LiveBadge).is_drawable());
    EXPECT_FALSE(bar.widget(PlayerControl::Time).get_visible());
    EXPECT_FALSE(bar.widget(PlayerControl::BackTen).get_visible());
    EXPECT_FALSE(bar.widget(PlayerControl::PreviousChannel).is_sensitive())
        << "no zapping list yet";
    // The usual hint stands while there is no list; the text saying that zapping is unavailable
    // comes once fetching it has failed.
    EXPECT_EQ(dynamic_cast<Gtk::Label&>(bar.widget(PlayerControl::ZapCaption)).get_text().raw(),
              "\u2190 / \u2192 \u00b7 Balayer pour zapper");
}

TEST_F(NativeMovieViewTest, ChannelButtonsFollowTheChannelList) {
    testing::StandInBackend backend;
    // Both cases open the same channel and differ only in the origin: one answers with a list,
    // while nothing listens on the other's port and the fetch fails.
    struct Case {
        const char* name;
        std::string origin;
        bool enabled;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {"the backend's list", backend.origin(), true, "\u2190 / \u2192 \u00b7 Balayer pour zapper"},
        {"no list to be had",
         "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()), false,
         "Zapping indisponible. Rouvrez la cha\u00eene pour r\u00e9essayer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = testing::liveRequest();
        request.key = "live:1";
        show(request, c.origin);
        // The fetch is real network traffic, so the main loop has to run for it; the fake clock
        // does not help. Finished covers failure too, which the second case needs.
        ASSERT_TRUE(testing::runUntil([&] { return harness.model->channelsTask().finished(); }, 10));
        auto& bar = view->bottomBar();
        EXPECT_EQ(bar.widget(PlayerControl::PreviousChannel).is_sensitive(), c.enabled);
        EXPECT_EQ(bar.widget(PlayerControl::NextChannel).is_sensitive(), c.enabled);
        EXPECT_EQ(dynamic_cast<Gtk::Label&>(bar.widget(PlayerControl::ZapCaption)).get_text().raw(),
                  c.caption);
        // Taken down in the same order as in TearDown(), so the next pass can show its own view.
        // The backend is local to this test and gone before TearDown() runs.
        window.reset();
        view.reset();
        harness.model->stopPlayback();
    }
}

TEST_F(NativeMovieViewTest, TrackMenusListNamesAsPlainTextAndChooseByPosition) {
    show(testing::filmRequest(0, 3600));
    auto& bar = view->bottomBar();
    EXPECT_FALSE(bar.audioMenu().is_sensitive()) << "no audio tracks yet";
    // The entry that turns subtitles off is there even without tracks, so the menu holds one entry
    // more than there are tracks.
    ASSERT_EQ(bar.subtitleMenu().entries().size(), 1u);
    EXPECT_EQ(testing::buttonText(*bar.subtitleMenu().entries()[0]), "D\u00e9sactiv\u00e9s");

    auto& player = harness.player();
    // Two equal names can be told apart only by position. The third holds characters that GTK
    // would read as markup or as a mnemonic if the label were not plain text.
    const std::vector<std::string> names{"Fran\u00e7ais", "Fran\u00e7ais", "<b>VO</b> _1 & co"};
    player.audioNames = names;
    player.subtitleNames = {"<i>SDH</i>"};
    play(1);

    EXPECT_TRUE(bar.audioMenu().is_sensitive());
    // Asked for again after play(), as the menus are filled only once the model has seen the
    // tracks.
    auto audio = bar.audioMenu().entries();
    ASSERT_EQ(audio.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(testing::buttonText(*audio[i]), names[i]) << i;
    }
    auto subtitles = bar.subtitleMenu().entries();
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(testing::buttonText(*subtitles[1]), "<i>SDH</i>");

    // The second of the two equal names: choosing by name would find the first track.
    g_signal_emit_by_name(audio[1]->gobj(), "clicked");
    EXPECT_EQ(player.audioSelected, std::optional<std::size_t>(1));
    // Subtitle entries are shifted by one because of the off entry: entry 1 is track 0, and entry
    // 0 clears the choice.
    g_signal_emit_by_name(subtitles[1]->gobj(), "clicked");
    EXPECT_EQ(player.subtitleSelected, std::optional<std::size_t>(0));
    g_signal_emit_by_name(subtitles[0]->gobj(), "clicked");
    EXPECT_EQ(player.subtitleSelected, std::nullopt);
}

} // namespace
} // namespace aurelune
