// From a click on the library page to a native player window and back:
// the whole app, the real stand-in backend, a real web view and libVLC.

#include "DrivenRun.hpp"
#include "TestApp.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::makeApp;
using testing::requestLog;
using testing::runScript;

bool post(MacDelegate& delegate, const std::string& path, const json::Value& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = delegate.origin() + path;
    request.body = body.dump();
    request.contentType = "application/json";
    auto answer = testing::sendAndWait(delegate.http(), std::move(request), 10);
    return answer && answer->answered();
}

const char* kClickFilm = "(() => { const b = document.querySelector("
                         "'article.tile[data-key=\"film:101\"] .actions button');"
                         " if (b) b.click(); })();";

TEST(PlayFromPageTest, AClickOnAFilmPlaysItNativelyAndClosingReportsAndRefreshesThePage) {
    testing::TempDir data;
    auto app = makeApp(data);

    enum class Step { WaitPage, WaitPlayer, WaitPicture, WaitPosition, WaitClosed, Done };
    Step step = Step::WaitPage;
    std::string failure;
    json::Value log;
    std::string origin;
    int polls = 0;

    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            switch (step) {
            case Step::WaitPage:
                if (!delegate.startupOverlay()) {
                    origin = delegate.origin();
                    step = Step::WaitPlayer;
                }
                break;
            case Step::WaitPlayer:
                if (delegate.players().size() == 1) {
                    step = Step::WaitPicture;
                } else if (++polls % 10 == 0) {
                    // The page renders its tiles once its library has loaded.
                    runScript(delegate.web(), kClickFilm);
                }
                break;
            case Step::WaitPicture: {
                auto& model = *delegate.players().front()->model();
                if (!model.error().empty()) {
                    failure = "player error: " + model.error();
                    step = Step::Done;
                } else if (!model.loading() && model.duration() > 0) {
                    model.seek(20);
                    step = Step::WaitPosition;
                }
                break;
            }
            case Step::WaitPosition: {
                auto& player = *delegate.players().front();
                if (player.model()->position() >= 20.5) {
                    player.close();
                    step = Step::WaitClosed;
                }
                break;
            }
            case Step::WaitClosed:
                if (delegate.players().front()->closing().finished()) {
                    // The refresh runs in the page once the window has gone.
                    testing::runFor(1.5);
                    log = requestLog(delegate);
                    step = Step::Done;
                }
                break;
            case Step::Done:
                return false;
            }
            return true;
        },
        50, 90, [&] { failure = "timed out"; });

    ASSERT_EQ(failure, "") << "stopped at step " << static_cast<int>(step);
    // The player fetched the film from the backend, reported where it was on
    // close, and the page asked for the status again afterwards.
    std::optional<std::size_t> source, report, refresh;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto& entry = log[i];
        const auto path = entry.value("path", "");
        const auto method = entry.value("method", "");
        if (!source && method == "GET" && path.rfind("/api/source/film:101", 0) == 0) {
            source = i;
        }
        if (method == "POST" && path == "/api/progress") {
            report = i;
            auto body = json::parse(entry.value("body", "")).value_or(json::Value());
            EXPECT_EQ(body.value("mediaId", ""), "film:101");
            EXPECT_GE(body.value("position", 0), 20);
            EXPECT_EQ(entry["headers"].value("Origin", ""), origin);
            EXPECT_TRUE(entry["note"].value("tokenMatches", false));
        }
        if (report && i > *report && method == "GET" && path == "/api/status") {
            refresh = i;
        }
    }
    EXPECT_TRUE(source);
    ASSERT_TRUE(report);
    EXPECT_TRUE(refresh) << "no status request after the last report";
}

// Quitting while a film plays: the window's last report reaches the backend
// before the backend is told to stop, even when its answer takes a while.
TEST(PlayFromPageTest, QuittingWhilePlayingSendsTheLastReportBeforeTheBackendStops) {
    testing::TempDir data;
    auto app = makeApp(data);
    int polls = 0;
    bool playing = false;
    bool runningRightAfterQuit = false;
    std::optional<double> quitAt, backendGoneAt;
    std::string failure;
    SystemClock clock;
    testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            if (!delegate || !delegate->window() || delegate->startupOverlay()) {
                return true;
            }
            if (quitAt) {
                if (!backendGoneAt && !delegate->backend()->isRunning()) {
                    backendGoneAt = clock.uptime();
                }
                return true;
            }
            if (delegate->players().empty()) {
                if (++polls % 10 == 0) {
                    runScript(delegate->web(), kClickFilm);
                }
                return true;
            }
            auto& model = *delegate->players().front()->model();
            if (!playing) {
                if (!model.loading() && model.duration() > 0) {
                    model.seek(20);
                    playing = true;
                }
                return true;
            }
            // Past 20 s the tick has sent its first report; once it is answered,
            // hold the next answer (the one sent at termination) for 1.5 s.
            if (model.position() >= 20.5 && model.pendingProgress().finished()) {
                if (!post(*delegate, "/api/test/progress-delay",
                          {{"seconds", 1.5}, {"count", 1}})) {
                    failure = "could not hold the next answer";
                }
                quitAt = clock.uptime();
                delegate->requestTermination();
                runningRightAfterQuit = delegate->backend()->isRunning();
            }
            return true;
        },
        20, 90, [&] { failure = "timed out"; });

    ASSERT_EQ(failure, "");
    ASSERT_TRUE(quitAt);
    EXPECT_TRUE(runningRightAfterQuit);
    // The backend went only once the held answer had come back.
    if (backendGoneAt) {
        EXPECT_GE(*backendGoneAt - *quitAt, 1.2);
    }
    // GLib reads XDG_DATA_HOME once per process: ask it where the data went.
    std::ifstream log(fs::path(g_get_user_data_dir()) / "Aurelune/Library/requests.jsonl");
    int reports = 0;
    for (std::string line; std::getline(log, line);) {
        auto entry = json::parse(line).value_or(json::Value());
        if (entry.value("method", "") == "POST" && entry.value("path", "") == "/api/progress") {
            ++reports;
        }
    }
    EXPECT_GE(reports, 2) << "the tick's report and the one sent at termination";
}

} // namespace
} // namespace aurelune
