// The whole app under Xvfb with a feed that offers a tiny bundle: no update
// window while a film is on screen, the offer soon after its window closed,
// and "Installer et relancer" ends the app in order before the new tree runs.

#include "DrivenRun.hpp"
#include "UpdateTestSupport.hpp"
#include "app/AureluneMacApp.hpp"
#include "app/BundleSwap.hpp"
#include "app/FeedUpdater.hpp"
#include "support/LocalFileServer.hpp"
#include "support/MediaFixtures.hpp"
#include "support/MainLoop.hpp"
#include "support/TempDir.hpp"
#include "support/TestCertificates.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A zombie counts as gone: it has exited and only waits to be reaped.
bool processAlive(int pid) {
    // A process that has been reaped has no stat file; the text is then empty, no bracket is found
    // and the result is false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state letter follows the command name, which stands in brackets and may itself contain
    // spaces or brackets. Searching from the end copes with that: in "12 (a) b) S 1" the last
    // bracket is the one before S, and the state sits two characters after it.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Drives the running app through a small state machine, then performs the swap and the launch
// itself once the app has ended. The offer must stay hidden first behind the player and then
// behind the About dialog, and appear only when both are gone.
TEST(UpdateRunTest, TheOfferWaitsForThePlayerThenTheRelaunchEndsTheAppInOrder) {
    testing::TempDir dir;
    auto top = dir / "apps" / "Aurelune";
    fs::create_directories(top.parent_path());
    // The app runs from a copy because the test replaces the whole tree at the end. Symlinks are
    // copied as links, not as the files they point to.
    fs::copy(AURELUNE_BUNDLE_DIR, top, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    // The offered tree: an executable that leaves a mark.
    testing::KeyPair key;
    auto mark = dir / "new-version-ran";
    // The script carries the absolute path of the mark, so it works from whichever folder it is
    // started in. Mode 0755 is needed for it to be launched at the end.
    auto archive = testing::tarXz(
        {{"Contents/Info.json", R"({"CFBundleVersion": "99", "CFBundleShortVersionString": "9.0"})"},
         {"Contents/MacOS/aurelune", "#!/bin/sh\ntouch '" + mark.string() + "'\n", 0755}});
    auto certificate = testing::makeSelfSignedCertificate("127.0.0.1");
    // The server's own certificate is also the file the updater is told to trust, since no system
    // authority would vouch for a self-signed one.
    testing::writeFile(dir / "trust.pem", certificate.certificatePem);
    testing::writeFile(dir / "served/update.tar.xz", archive);
    testing::LocalFileServer server(dir / "served", certificate.pem());
    // Length and signature are taken from the same bytes that were written to the served folder.
    // The feed comes after the server because it needs the archive's URL.
    json::Value feed = {{"items", json::Value::array({{{"version", "99"},
                                                       {"displayVersion", "9.0"},
                                                       {"url", server.url("update.tar.xz")},
                                                       {"length", archive.size()},
                                                       {"signature", key.sign(archive)}}})}};
    testing::writeFile(dir / "served/feed.json", feed.dump());

    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(top);
    options.engineArguments = {"--aout=dummy", "--avcodec-hw=none"};
    FeedUpdaterSettings settings;
    settings.feedUrl = server.url("feed.json");
    settings.publicKey = key.publicKey();
    // The updater gets the same copied tree that the app runs from, and that tree is later
    // exchanged for the staged one.
    settings.bundle = Bundle(top);
    settings.trustedCertificatesFile = (dir / "trust.pem").string();
    options.updateFeed = settings;
    auto app = AureluneMacApp::create(options);

    // The steps only move forward, at most one per call of the function below.
    enum class Step { Loading, Playing, Watching, Sheet, Closed, Installing };
    Step step = Step::Loading;
    Clock::time_point watchingSince, closedAt;
    bool shownWhilePlaying = false;
    bool shownWhileSheet = false;
    // Stays at -1 when no offer appears, which the check for at least 0 then reports.
    double offerSeconds = -1;
    int backendPid = 0;
    std::string failure;
    bool timedOut = false;
    auto film = "file://" + testing::MediaFixtures::silentClip().string();

    testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            // The delegate or its window may not exist yet in the first calls, so just try again
            // later.
            if (!delegate || !delegate->window()) {
                return true;
            }
            auto* updater = dynamic_cast<FeedUpdater*>(delegate->updates().controller());
            if (!updater) {
                failure = "no feed updater";
                return false;
            }
            // The shared display's focus may be elsewhere: bring the app back.
            if (!delegate->window()->is_active() && step != Step::Playing &&
                step != Step::Watching) {
                delegate->window()->present();
            }
            switch (step) {
            case Step::Loading:
                if (!delegate->startupOverlay() && !delegate->webPlaybackBusy()) {
                    if (delegate->backend()) {
                        // Noted now, while the backend is running, because its end is checked
                        // after the app has gone.
                        backendPid = delegate->backend()->pid();
                    }
                    NativeMovieRequest request;
                    request.key = "film:1";
                    request.title = "Film";
                    request.testURL = film;
                    delegate->openNativePlayer(request);
                    step = Step::Playing;
                }
                break;
            case Step::Playing:
                if (delegate->anyPlayerWindowVisible()) {
                    // Asked for only once the player is visible, so the result has to be held
                    // back.
                    delegate->updates().checkForUpdates();
                    watchingSince = Clock::now();
                    step = Step::Watching;
                }
                break;
            case Step::Watching:
                // Accumulated over the calls: a window seen even once during the wait makes the
                // test fail.
                shownWhilePlaying |= updater->windows().kind() != UpdateWindows::Kind::None;
                if (Clock::now() - watchingSince > std::chrono::milliseconds(2500)) {
                    // Closed, it stays listed; a sheet on the main window
                    // still holds the offer back.
                    delegate->players().front()->window().close();
                    // Opened in the same call that closes the player, so there is no moment
                    // between them in which the offer would be free to appear.
                    delegate->showAbout();
                    // The clock starts again, giving the dialog its own 2.5 seconds of watching.
                    watchingSince = Clock::now();
                    step = Step::Sheet;
                }
                break;
            case Step::Sheet:
                shownWhileSheet |= updater->windows().kind() != UpdateWindows::Kind::None;
                if (Clock::now() - watchingSince > std::chrono::milliseconds(2500)) {
                    // The test holds no pointer to the About dialog, so it is looked up by type
                    // among the open windows.
                    for (auto* window : Gtk::Window::list_toplevels()) {
                        if (dynamic_cast<Gtk::AboutDialog*>(window)) {
                            window->hide();
                        }
                    }
                    closedAt = Clock::now();
                    step = Step::Closed;
                }
                break;
            case Step::Closed:
                if (updater->windows().kind() == UpdateWindows::Kind::Available) {
                    offerSeconds = std::chrono::duration<double>(Clock::now() - closedAt).count();
                    // Accepts the offer, as the user's click on the install button would.
                    updater->windows().respond(true);
                    step = Step::Installing;
                } else if (updater->windows().kind() == UpdateWindows::Kind::Failure) {
                    failure = updater->windows().secondaryText();
                    return false;
                }
                break;
            // Nothing left to drive: the run now ends with the app's own exit for the relaunch, or
            // with the timeout.
            case Step::Installing:
                break;
            }
            return true;
        },
        100, 90, [&] { timedOut = true; });

    // Comes first because a run that stopped early leaves the values below meaningless.
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(shownWhilePlaying);
    EXPECT_FALSE(shownWhileSheet);
    EXPECT_GE(offerSeconds, 0);
    // The check runs within a second of the sheet's close; the feed answers fast.
    EXPECT_LT(offerSeconds, 5.0);
    auto* delegate = app->delegate();
    // Fatal, since the staged path is read from this optional further down.
    ASSERT_TRUE(delegate->relaunchRequest());
    // Ended in order: the backend was told to go.
    ASSERT_GT(backendPid, 0);
    // The backend may need a moment to exit after being told to, hence the wait of up to 10
    // seconds.
    EXPECT_TRUE(testing::runUntil([&] { return !processAlive(backendPid); }, 10));

    // What the program entry does next: the trees change places, and the
    // new executable runs.
    auto staged = *delegate->relaunchRequest();
    ASSERT_EQ(BundleSwap::exchange(staged, top), std::nullopt);
    EXPECT_FALSE(fs::exists(staged));
    // The path is the one the old executable had; after the exchange it leads to the script from
    // the archive.
    auto executable = (top / "Contents/MacOS/aurelune").string();
    int status = -1;
    const char* argv[] = {executable.c_str(), nullptr};
    // Waits for the child to exit, so the mark can be looked for straight away.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                             nullptr, nullptr, nullptr, &status, nullptr));
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_EQ(Bundle(top).infoString("CFBundleVersion"), "99");
}

} // namespace
} // namespace aurelune
