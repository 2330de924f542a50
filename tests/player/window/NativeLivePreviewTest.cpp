// The live preview widget over an overlay in a real window under Xvfb, on
// fake players and a fake clock: where its parts go, what the pointer
// reaches, and the sound it plays.

#include "player/window/NativeLivePreview.hpp"
#include "support/ClosedPort.hpp"
#include "support/GtkTest.hpp"
#include "support/MainLoop.hpp"
#include "support/ModelServices.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

namespace aurelune {
namespace {

using testing::runUntil;

// Puts a page of 1000 × 700 under an overlay in a real window, so overlay coordinates equal page
// coordinates. Tests send tile messages through update(), move the model with the fake clock, and
// run the main loop when GTK has to lay things out.
class NativeLivePreviewTest : public ::testing::Test {
protected:
    // Runs before the first fixture is constructed, which matters because the GTK widgets below
    // are members.
    static void SetUpTestSuite() { testing::ensureGtk(); }

    void SetUp() override {
        m_page.set_size_request(1000, 700);
        m_overlay.set_child(m_page);
        m_window.set_child(m_overlay);
        m_window.set_default_size(1000, 700);
        m_window.present();
        // Widgets get a size only once the main loop has run, and tiles are clipped to the
        // overlay, so no test may start before this.
        ASSERT_TRUE(runUntil([&] { return m_overlay.get_width() == 1000; }, 10));
    }

    void TearDown() override {
        // The preview removes its parts while the overlay is still whole. The window then lets go
        // of the overlay, which is destroyed before the window because it is declared after it.
        if (preview) {
            preview->stop();
        }
        m_window.unset_child();
    }

    NativeLivePreview& make(const std::string& key = "live:1") {
        preview = NativeLivePreview::create(key, m_origin, m_overlay, services.services());
        // A fatal assertion cannot be used in a function that returns a value, hence EXPECT_TRUE.
        EXPECT_TRUE(preview);
        return *preview;
    }

    void update(const json::Value& rectangle) {
        json::Value message = rectangle;
        message["key"] = preview->key();
        preview->update(message);
        // The condition is never true, so this simply runs the main loop for 0.05 s to let GTK
        // apply the new positions.
        runUntil([] { return false; }, 0.05);
    }

    // The player shows pictures and the next refresh sees them.
    void showPictures() {
        auto& player = services.players.last();
        player.videoOutput = true;
        // Counts on from the player's present total, so a repeated call still looks like new
        // pictures.
        player.showPictures(player.stats.displayedPictures + 25, 1000);
        services.clock.advance(0.5);
    }

    Gtk::Widget* pick(double x, double y) {
        // The default pick flags skip widgets that do not accept pointer events, so the result is
        // the widget a click at that overlay position would reach.
        return Glib::wrap(gtk_widget_pick(GTK_WIDGET(m_overlay.gobj()), x, y, GTK_PICK_DEFAULT));
    }

    // The widget itself counts as inside, and a null widget is inside nothing.
    bool isInside(Gtk::Widget* widget, Gtk::Widget& ancestor) {
        for (auto* w = widget; w; w = w->get_parent()) {
            if (w == &ancestor) {
                return true;
            }
        }
        return false;
    }

    testing::ModelServices services;
    // Nothing listens on this port, so requests to the backend fail instead of reaching a server.
    std::string m_origin = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
    Gtk::Window m_window;
    Gtk::Overlay m_overlay;
    Gtk::Box m_page;
    // Declared last so that it is destroyed first, before the overlay that carries its parts.
    std::unique_ptr<NativeLivePreview> preview;
};

TEST_F(NativeLivePreviewTest, OnlyALiveChannelGetsAPreview) {
    // "live:1\n" catches a key check that tolerates a trailing newline, and "live:" one that
    // accepts a missing number.
    for (const char* key : {"film:3", "live:1\n", "live:"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(NativeLivePreview::create(key, m_origin, m_overlay, services.services()));
    }
    auto& p = make("live:4");
    EXPECT_EQ(p.model().request().key, "live:4");
    EXPECT_EQ(p.model().request().title, "En direct");
    EXPECT_EQ(p.model().request().progressKey, "");
    EXPECT_TRUE(p.model().channelsTask()) << "its channel list is fetched, never used";
}

TEST_F(NativeLivePreviewTest, TheSurfaceFollowsThePageAndHidesUntilItHasATile) {
    auto& p = make();
    EXPECT_FALSE(p.surface().get_visible());
    EXPECT_FALSE(p.soundButton().get_visible());
    // The tile spans y 20 to 245 and the header covers it down to 60: 245 - 60 = 185 stay visible
    // and the video moves up by 40.
    update({{"x", 100}, {"y", 20}, {"width", 400}, {"height", 225}, {"top", 60}});
    ASSERT_TRUE(p.surface().get_visible());
    EXPECT_EQ(p.surface().get_allocated_width(), 400);
    EXPECT_EQ(p.surface().get_allocated_height(), 185);
    EXPECT_EQ(p.clip(), (PreviewRect{100, 60, 400, 185}));
    ASSERT_TRUE(p.video());
    EXPECT_EQ(p.frameInClip(*p.video()), (PreviewRect{0, -40, 400, 225}));
    double x = 0, y = 0;
    // Asks GTK where the surface really is, since clip() alone would not prove that the widget
    // moved.
    ASSERT_TRUE(p.surface().translate_coordinates(m_overlay, 0, 0, x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);

    // Ignored messages leave it where it was.
    update({{"x", 300}, {"y", 20}, {"width", 0}, {"height", 225}});
    EXPECT_EQ(p.clip(), (PreviewRect{100, 60, 400, 185}));
    // Hidden, then shown again by a visible message.
    update({{"x", 100}, {"y", 0}, {"width", 400}, {"height", 50}, {"top", 60}});
    EXPECT_FALSE(p.surface().get_visible());
    update({{"x", 100}, {"y", 300}, {"width", 400}, {"height", 225}, {"visible", false}});
    EXPECT_FALSE(p.surface().get_visible());
    update({{"x", 100}, {"y", 300}, {"width", 400}, {"height", 225}});
    EXPECT_TRUE(p.surface().get_visible());
    EXPECT_EQ(p.clip(), (PreviewRect{100, 300, 400, 225}));
}

TEST_F(NativeLivePreviewTest, ThePointerReachesThePageExceptOnTheSoundButton) {
    auto& p = make();
    update({{"x", 100}, {"y", 100}, {"width", 400}, {"height", 225}});
    showPictures();
    // Picking works on laid out widgets, so the button that has just appeared needs a turn of the
    // main loop first.
    runUntil([] { return false; }, 0.1);
    ASSERT_TRUE(p.soundButton().get_visible());
    EXPECT_EQ(p.soundButton().get_label(), "Activer le son");
    struct Point {
        const char* name;
        double x, y;
        bool onButton;
    };
    // Offsets are added to the tile's corner at (100, 100). For a 400 × 225 clip the button starts
    // at (255, 183) and measures 135 × 30, so 60 and 15 further is well inside it.
    const Point points[] = {
        {"the pill", 100 + 20, 100 + 20, false},
        {"the video", 100 + 200, 100 + 100, false},
        {"the sound button", 100 + 255 + 60, 100 + 183 + 15, true},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        auto* picked = pick(point.x, point.y);
        ASSERT_TRUE(picked);
        EXPECT_EQ(isInside(picked, p.soundButton()), point.onButton);
        // Missing the button is not enough: the pointer must land on the page, not on the surface
        // or the pill.
        EXPECT_EQ(isInside(picked, m_page), !point.onButton);
    }
}

TEST_F(NativeLivePreviewTest, TheStatusPillFollowsTheModel) {
    auto& p = make();
    update({{"x", 100}, {"y", 100}, {"width", 400}, {"height", 225}});
    EXPECT_EQ(p.badge().get_text(), "Chargement…");
    EXPECT_TRUE(p.spinner().get_visible());
    showPictures();
    EXPECT_EQ(p.badge().get_text(), "\u25CF En direct");
    EXPECT_FALSE(p.spinner().get_visible());
    // The badge takes the spinner's place once that is gone: x 10 instead of 30.
    EXPECT_EQ(p.frameInClip(p.badge())->x, 10);

    // An error, then a retry that plays: the error's tooltip goes with it.
    services.players.acceptMedia = false;
    // The retry asks for a new player, which now refuses the address; the clock step lets the
    // preview show the error.
    p.model().retryPlayback();
    services.clock.advance(0.5);
    EXPECT_EQ(p.badge().get_text(), "Adresse vidéo invalide.");
    EXPECT_EQ(p.soundButton().get_label(), "Réessayer");
    EXPECT_EQ(p.soundButton().get_tooltip_text(), "Adresse vidéo invalide.");
    EXPECT_TRUE(p.soundButton().get_visible());
    services.players.acceptMedia = true;
    // While an error is shown, the sound button's action is the retry.
    p.toggleSound();
    services.clock.advance(0.5);
    EXPECT_EQ(p.badge().get_text(), "Chargement…");
    EXPECT_FALSE(p.soundButton().get_visible());
    EXPECT_EQ(p.soundButton().get_tooltip_text(), "");
    showPictures();
    EXPECT_EQ(p.soundButton().get_label(), "Activer le son");
}

TEST_F(NativeLivePreviewTest, SoundStaysAsTheUserWantsIt) {
    auto& p = make();
    update({{"x", 100}, {"y", 100}, {"width", 400}, {"height", 225}});
    EXPECT_TRUE(services.players.last().isMuted) << "the first player starts muted";
    showPictures();

    // An audio output that starts late drops the mute: the next refresh sets it again.
    services.players.last().isMuted = false;
    services.clock.advance(0.5);
    EXPECT_TRUE(services.players.last().isMuted);

    p.toggleSound();
    // The label names what a press will do, so "Couper le son" means that the sound is on.
    EXPECT_EQ(p.soundButton().get_label(), "Couper le son");
    EXPECT_FALSE(services.players.last().isMuted);
    // A recovery's new player keeps the sound on.
    p.model().startLiveRecovery();
    // This change comes through the main loop, while the new player comes from the fake clock.
    // Waiting first and counting players afterwards ties the one extra player to the 1.2 s step.
    ASSERT_TRUE(runUntil([&] { return p.model().recoveryText() != "Reprise du direct…"; }, 10));
    const auto players = services.players.created.size();
    services.clock.advance(1.2);
    ASSERT_EQ(services.players.created.size(), players + 1);
    EXPECT_FALSE(services.players.last().isMuted);
    ASSERT_TRUE(p.video());

    p.toggleSound();
    EXPECT_EQ(p.soundButton().get_label(), "Activer le son");
    EXPECT_TRUE(services.players.last().isMuted);

    // After an error the retry starts muted again.
    p.toggleSound();
    services.players.acceptMedia = false;
    p.model().retryPlayback();
    services.clock.advance(0.5);
    ASSERT_EQ(p.soundButton().get_label(), "Réessayer");
    services.players.acceptMedia = true;
    p.toggleSound();
    EXPECT_TRUE(services.players.last().isMuted);
    EXPECT_EQ(p.soundButton().get_label(), "Activer le son");
}

TEST_F(NativeLivePreviewTest, StoppingTakesItsPartsOffAtOnce) {
    auto& p = make();
    update({{"x", 100}, {"y", 100}, {"width", 400}, {"height", 225}});
    ASSERT_EQ(p.surface().get_parent(), &m_overlay);
    ASSERT_EQ(p.soundButton().get_parent(), &m_overlay);
    // TearDown stops the preview once more, so stop() has to bear a second call.
    p.stop();
    EXPECT_EQ(p.surface().get_parent(), nullptr);
    EXPECT_EQ(p.soundButton().get_parent(), nullptr);
    EXPECT_TRUE(p.model().stopped());
    EXPECT_TRUE(services.players.wasReleased(&services.players.last()));
    // A late refresh or message changes nothing.
    services.clock.advance(1);
    update({{"x", 100}, {"y", 100}, {"width", 400}, {"height", 225}});
    EXPECT_EQ(p.surface().get_parent(), nullptr);
}

} // namespace
} // namespace aurelune
