// Closing a player window always tells the page: the real controller and
// page bridge, fake players, progress reports to the real stand-in backend.

#include "app/PageBridge.hpp"
#include "player/window/NativeMovieController.hpp"
#include "support/FakePageBridgeHost.hpp"
#include "support/GtkTest.hpp"
#include "support/MainLoop.hpp"
#include "support/ModelHarness.hpp"
#include "support/ModelServices.hpp"
#include "support/StandInBackend.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::runUntil;

// The delegate as the bridge sees it, with one real player window listed.
class OnePlayerHost : public testing::FakePageBridgeHost {
public:
    // The bridge's visibility question and the test's callbacks both read this one pointer, so
    // they look at the same window. It stays empty until create() has returned.
    std::shared_ptr<NativeMovieController> controller;
    // The answer follows the real window, and is false while no controller is listed.
    bool anyPlayerWindowVisible() const override {
        return controller && controller->windowVisible();
    }
};

// Where the progress reports stand when the window closes. None means the row posts nothing at
// all, Answered means an earlier report is settled, and InFlight means the answer to the close
// report itself is held back.
enum class Report { None, Answered, InFlight };
enum class Path { Button, TitleBar };

struct CloseRow {
    const char* name;
    NativeMovieRequest request;
    Report report;
    Path path;
    bool seriesNotice;
};

class PlayerCloseNoticeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGtk(); }

    testing::ModelServices services;
    testing::StandInBackend backend;

    // Counts what reached the backend, from its own request log. That log also holds posts of
    // earlier rows, so callers compare two counts and don't expect an absolute number.
    int progressPosts() {
        int count = 0;
        for (const auto& entry : services.getJson(backend.origin() + "/api/test/requests")) {
            if (entry.value("method", "") == "POST" && entry.value("path", "") == "/api/progress") {
                ++count;
            }
        }
        return count;
    }
};

NativeMovieRequest episode() {
    auto request = testing::seriesRequest(0, {1, 1});
    request.providerId = "prov";
    request.accountScope = "scope";
    return request;
}

TEST_F(PlayerCloseNoticeTest, EveryCloseTellsThePageOnceTheWindowIsHidden) {
    const CloseRow rows[] = {
        {"episode closed before its first report, by the button", episode(), Report::None,
         Path::Button, true},
        {"episode closed before its first report, by the title bar", episode(), Report::None,
         Path::TitleBar, true},
        {"live channel, by the button", testing::liveRequest(), Report::None, Path::Button, false},
        {"live channel, by the title bar", testing::liveRequest(), Report::None, Path::TitleBar,
         false},
        {"film whose last report was answered, by the title bar", testing::filmRequest(0, 3600),
         Report::Answered, Path::TitleBar, false},
        {"episode with its close report in flight, by the button", episode(), Report::InFlight,
         Path::Button, true},
        {"film with its close report in flight, by the title bar", testing::filmRequest(0, 3600),
         Report::InFlight, Path::TitleBar, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OnePlayerHost host;
        PageBridge bridge(host);
        std::optional<bool> visibleWhenTold;
        // The callback given here is the plain close notice, and the one set below is for series.
        // Each row must end in exactly one of the two, never both.
        host.controller = NativeMovieController::create(
            row.request, backend.origin(), services.services(), [&] {
                visibleWhenTold = host.controller->windowVisible();
                bridge.refreshLibraryAfterPlayerClosed();
            });
        host.controller->setOnSeriesClosed([&](const NativeMovieRequest& closed) {
            visibleWhenTold = host.controller->windowVisible();
            bridge.notifySeriesPlaybackClosed(closed);
        });
        host.controller->showWindow();
        auto& player = services.players.last();
        // Picture time is in milliseconds while the requests use seconds: 900'000 is 900 s into a
        // film of 3600 s. A row without a report stays at 0, so nothing is due to be posted.
        player.showPictures(10, row.report == Report::None ? 0 : 900'000);
        player.length = 3'600'000;
        services.clock.advance(0.5);

        int before = progressPosts();
        if (row.report != Report::None) {
            // The first report must be settled before the count is taken again. Otherwise it could
            // arrive later and be mistaken for the one sent on close.
            ASSERT_TRUE(runUntil(
                [&] { return host.controller->model()->pendingProgress().finished(); }, 10));
            before = progressPosts();
        }
        if (row.report == Report::InFlight) {
            // The delay covers one answer only. It is set after the first report was answered, so
            // the close report is the one that uses it up.
            ASSERT_TRUE(services.postJson(backend.origin() + "/api/test/progress-delay",
                                          {{"seconds", 1.0}, {"count", 1}}));
        }

        if (row.path == Path::Button) {
            host.controller->close();
        } else {
            // This goes through the GTK window and not through the controller, and must lead to
            // the same notice.
            host.controller->window().close();
        }
        if (row.report == Report::InFlight) {
            EXPECT_TRUE(host.calls.empty()) << "the page is told after the last report";
        }
        ASSERT_TRUE(runUntil([&] { return !host.calls.empty(); }, 10));
        ASSERT_EQ(host.calls.size(), 1u);
        // The optional is still empty if no callback ran, so this fails both for a missing notice
        // and for one given while the window was showing.
        EXPECT_EQ(visibleWhenTold, false);
        if (row.seriesNotice) {
            // Only the script is compared with a notice built from an empty request, since the
            // arguments depend on the episode. The media id is checked apart.
            EXPECT_EQ(host.calls[0].script, PageCalls::seriesPlaybackClosed({}).script);
            EXPECT_EQ(host.calls[0].arguments["context"].value("mediaId", ""), "serie:5:1");
        } else {
            EXPECT_EQ(host.calls[0], PageCalls::refreshLibrary());
        }
        // With a report, closing adds exactly one post: a count of 1 before the close must be 2
        // here. Without one the count must not move.
        EXPECT_EQ(progressPosts(), before + (row.report == Report::None ? 0 : 1));
        // The callbacks hold the bridge by reference, and the bridge is destroyed before the host
        // that owns the controller. Letting go of the controller here keeps that order from
        // mattering.
        host.controller.reset();
    }
}

} // namespace
} // namespace aurelune
