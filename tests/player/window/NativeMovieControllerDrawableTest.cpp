// The view a controller's current player draws into: the same one while the
// player stays, a new one for a new player.

#include "player/window/NativeMovieController.hpp"
#include "support/GtkTest.hpp"
#include "support/ModelHarness.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

TEST(NativeMovieControllerDrawableTest, FollowsTheCurrentPlayer) {
    testing::ensureGtk();
    testing::ModelServices services;
    auto controller = NativeMovieController::create(testing::filmRequest(), testing::testOrigin,
                                                    services.services(), [] {});
    controller->showWindow();
    NativeVideoContainer* first = controller->drawable();
    ASSERT_NE(first, nullptr);
    // Kept alive here, so a new view cannot take its address.
    Glib::RefPtr<Gtk::Widget> held(first);
    first->reference();

    services.players.last().length = 600000;
    services.clock.advance(0.5);  // a tick reads the duration
    ASSERT_TRUE(controller->model()->seek(30));
    ASSERT_EQ(services.players.last().seeks.size(), 1u);
    EXPECT_EQ(controller->drawable(), first);

    controller->model()->retryPlayback();
    ASSERT_EQ(services.players.created.size(), 2u);
    EXPECT_NE(controller->drawable(), nullptr);
    EXPECT_NE(controller->drawable(), first);
    controller->close();
}

} // namespace
} // namespace aurelune
