// The diagnostics panel in a player view under Xvfb, over a model whose
// aids the test scripts: what it shows, when it asks for a measurement, and
// its close button.

#include "player/aids/PlaybackDiagnosticsPanel.hpp"
#include "player/window/NativeMovieView.hpp"
#include "support/ModelHarness.hpp"
#include "../window/NativeMovieViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace aurelune {
namespace {

using testing::ModelHarness;

// The harness supplies the model, the scripted aids and the clock; the view is built on that model
// and clock, and the window on the view. SetUp creates them in this order and TearDown undoes them
// in reverse, because the later ones depend on the earlier.
class PlaybackDiagnosticsPanelTest : public ::testing::Test {
public:
    // Runs once before the first test of the suite, as GTK has to be ready before a view is
    // constructed.
    static void SetUpTestSuite() { testing::ensureGtkForView(); }

    void SetUp() override {
        harness.open(testing::filmRequest(0, 3600));
        view = std::make_unique<NativeMovieView>(harness.model, [] {}, [] {}, harness.clock);
        window = std::make_unique<testing::ViewWindow>(*view);
    }

    // Stopping playback leaves progress still to be reported, so up to 10 s are allowed for it to
    // finish before the harness is destroyed.
    void TearDown() override {
        window.reset();
        view.reset();
        harness.model->stopPlayback();
        EXPECT_TRUE(
            testing::runUntil([&] { return harness.model->pendingProgress().finished(); }, 10));
    }

    // Finds the panel through the view's slot, so it has to stay the slot's first child: a widget
    // of another type there would make the cast yield null.
    PlaybackDiagnosticsPanel& panel() {
        return *dynamic_cast<PlaybackDiagnosticsPanel*>(view->diagnosticsSlot().get_first_child());
    }

    ModelHarness harness;
    std::unique_ptr<NativeMovieView> view;
    std::unique_ptr<testing::ViewWindow> window;
};

TEST_F(PlaybackDiagnosticsPanelTest, ShownItMeasuresOnceAndRedrawsForEverySnapshot) {
    auto& p = panel();
    EXPECT_EQ(p.rowValue(0).get_text(), "Ouverture…");
    EXPECT_EQ(p.rowLabel(3).get_text(), "Interruptions");
    EXPECT_EQ(p.rowValue(3).get_text(), "0 · 0,0 s");
    EXPECT_TRUE(p.rowValue(3).get_selectable());
    EXPECT_FALSE(p.rowLabel(3).get_selectable());
    EXPECT_EQ(harness.aids->diagnosticRefreshes, 0) << "hidden: no measurement";

    testing::click(view->detailsButton());
    ASSERT_TRUE(testing::runUntil([&] { return p.get_mapped(); }, 5));
    EXPECT_EQ(harness.aids->diagnosticRefreshes, 1);
    view->setDiagnosticsShown(true);  // already shown
    EXPECT_EQ(harness.aids->diagnosticRefreshes, 1);

    // Published straight through the scripted aids. The main loop does not run before the checks
    // below, so the rows must be redrawn within publish itself.
    PlaybackDiagnosticSnapshot next;
    next.status = "Mise en réserve…";
    next.receivedMbps = 2.347;
    next.interruptions = 3;
    next.interruptionSeconds = 12.34;
    harness.aids->publish(next);
    EXPECT_EQ(p.rowValue(0).get_text(), "Mise en réserve…");
    EXPECT_EQ(p.rowValue(1).get_text(), "2,35 Mbit/s");
    EXPECT_EQ(p.rowValue(3).get_text(), "3 · 12,3 s");

    g_signal_emit_by_name(p.closeButton().gobj(), "clicked");
    EXPECT_FALSE(view->diagnosticsShown());
    EXPECT_FALSE(view->diagnosticsSlot().get_visible());
    EXPECT_TRUE(view->controlsShown());

    // Shown again after a stop: the last values stay, one more measurement.
    harness.model->stopPlayback();
    // The stop must not clear the rows, and this second showing adds one to the measurement
    // already counted, hence 2.
    testing::click(view->detailsButton());
    ASSERT_TRUE(testing::runUntil([&] { return p.get_mapped(); }, 5));
    EXPECT_EQ(harness.aids->diagnosticRefreshes, 2);
    EXPECT_EQ(p.rowValue(0).get_text(), "Mise en réserve…");
}

TEST_F(PlaybackDiagnosticsPanelTest, ItFitsASmallWindowAndScrolls) {
    // The smallest player window.
    window.reset();
    window = std::make_unique<testing::ViewWindow>(*view, 980, 560);
    testing::click(view->detailsButton());
    auto& p = panel();
    ASSERT_TRUE(testing::runUntil([&] { return p.get_mapped() && p.get_height() > 0; }, 5));
    // A mapped widget with a height may still be settling; the pause lets the layout finish before
    // its bounds are read.
    testing::runFor(0.3);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(p.gobj()), GTK_WIDGET(view->gobj()), &bounds));
    // The width stays at its maximum even in this window; it is the height that gives way, within
    // 20 pixels of the view's top and bottom.
    EXPECT_EQ(bounds.size.width, PlaybackDiagnosticsPanel::kMaximumWidth);
    EXPECT_GE(bounds.origin.y, 20) << "inside the slot's margins";
    EXPECT_LE(bounds.origin.y + bounds.size.height, view->get_height() - 20);
    // The content is taller than what is left: it scrolls, its bar shown.
    auto adjustment = p.scroller().get_vadjustment();
    EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
    EXPECT_TRUE(p.scroller().get_vscrollbar()->get_visible());
    // An overlay bar would fade out when idle, and nothing would then show that more rows lie
    // below.
    EXPECT_FALSE(p.scroller().get_overlay_scrolling());
}

} // namespace
} // namespace aurelune
