// The whole app against the real stand-in backend, in a real window under Xvfb.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "support/AppProcess.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::evaluateJson;
using testing::runUntil;
using testing::TempDir;

// A zombie counts as gone: it has exited and only waits to be reaped.
bool processAlive(int pid) {
    if (pid <= 0) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::string currentUri(WebKitWebView* web) {
    const char* uri = web ? webkit_web_view_get_uri(web) : nullptr;
    return uri ? uri : "";
}

TEST(ApplicationRunTest, ShowsTheOverlayThenTheLibraryAndClosingTheWindowEndsAppAndBackend) {
    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(AURELUNE_BUNDLE_DIR);
    auto app = AureluneMacApp::create(options);

    bool overlayAtStart = false;
    std::string overlayText;
    std::string title;
    std::string origin;
    std::string pageUri;
    std::optional<json::Value> pageView;  // what the page was told
    bool asked = false;
    int backendPid = 0;
    bool timedOut = false;
    int status = testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            if (!delegate || !delegate->window()) {
                return true;
            }
            if (delegate->backend()) {
                backendPid = delegate->backend()->pid();
            }
            if (delegate->startupOverlay() && currentUri(delegate->web()).empty()) {
                overlayAtStart = true;
                overlayText = delegate->startupOverlay()->message();
                title = delegate->window()->get_title();
            }
            if (!delegate->startupOverlay() && !currentUri(delegate->web()).empty() && !asked) {
                origin = delegate->origin();
                pageUri = currentUri(delegate->web());
                evaluateJson(delegate->web(),
                             "JSON.stringify([window.aureluneWindowVisible, "
                             "window.aureluneAppInfo])",
                             pageView);
                asked = true;
            }
            if (pageView) {
                delegate->window()->close();
                return false;
            }
            return true;
        },
        20, 60, [&] { timedOut = true; });

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(overlayAtStart);
    EXPECT_EQ(overlayText, "Ouverture de votre bibliothèque…");
    EXPECT_EQ(title, "Aurelune Calvorine");
    // The page was told whether the window is visible (which depends on
    // where the shared test display put the focus), and learnt the app's
    // name and version from the bundle before its own scripts ran.
    ASSERT_TRUE(pageView);
    ASSERT_TRUE(pageView->is_array() && pageView->size() == 2) << *pageView;
    EXPECT_TRUE((*pageView)[0].is_boolean()) << *pageView;
    EXPECT_EQ((*pageView)[1], json::Value::parse(R"({"name": "Aurelune Calvorine",
        "version": ")" AURELUNE_VERSION R"(", "build": "1"})"));
    EXPECT_TRUE(std::regex_match(origin, std::regex(R"(http://127\.0\.0\.1:[0-9]+)"))) << origin;
    EXPECT_EQ(pageUri, origin + "/#films");
    ASSERT_GT(backendPid, 0);
    // The backend was told to terminate and goes away by itself.
    EXPECT_TRUE(runUntil([&] { return !processAlive(backendPid); }, 10));
}

// Whether a web process of WebKit's (bare or in its sandbox) is a child of this process.
bool hasWebProcessChild() {
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(cmdline)), {});
        if (parent == self && command.find("WebKitWebProcess") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ApplicationRunTest, TheBackendAndTheWebProcessStartBeforeTheWindowIsBuilt) {
    TempDir data;
    auto app = testing::makeApp(data);
    // The window is added before any main-loop turn could have answered
    // the backend's launch: what started by then started first.
    bool backendBeforeWindow = false;
    bool webProcessBeforePage = false;
    bool windowAdded = false;
    app->signal_window_added().connect([&](Gtk::Window*) {
        auto* delegate = app->delegate();
        if (!delegate || std::exchange(windowAdded, true)) {
            return;
        }
        backendBeforeWindow = delegate->backend() != nullptr;
        webProcessBeforePage = hasWebProcessChild();
    });
    std::string pageUri, shownUnderOverlay;
    bool timedOut = false;
    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            // The empty document that started the web process was refused:
            // nothing but its address, then the library's, stands under the
            // overlay.
            if (delegate.startupOverlay()) {
                auto uri = currentUri(delegate.web());
                if (!uri.empty() && uri != "about:blank" && uri != delegate.origin() + "/#films") {
                    shownUnderOverlay = uri;
                }
                return true;
            }
            pageUri = currentUri(delegate.web());
            return false;
        },
        5, 60, [&] { timedOut = true; });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(backendBeforeWindow);
    EXPECT_TRUE(webProcessBeforePage);
    EXPECT_EQ(shownUnderOverlay, "");
    EXPECT_TRUE(g_str_has_suffix(pageUri.c_str(), "/#films")) << pageUri;
}

TEST(ApplicationRunTest, ABackendThatCannotStartLeavesTheFailureTextAndAnAlert) {
    // A copy of the bundle whose helper is not executable.
    TempDir dir;
    fs::copy(AURELUNE_BUNDLE_DIR, dir / "Aurelune",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto helper = dir / "Aurelune/Contents/Helpers/AurelunePython-x86_64";
    fs::remove(helper);
    std::ofstream(helper) << "not a program";

    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(dir / "Aurelune");
    auto app = AureluneMacApp::create(options);

    std::string message;
    bool spinning = true;
    bool alertShown = false;
    testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            if (!delegate || !delegate->startupOverlay()) {
                return true;
            }
            message = delegate->startupOverlay()->message();
            spinning = delegate->startupOverlay()->spinning();
            for (auto* widget : Gtk::Window::list_toplevels()) {
                if (dynamic_cast<Gtk::MessageDialog*>(widget) && widget->get_visible()) {
                    alertShown = true;
                }
            }
            if (alertShown) {
                delegate->requestTermination();
                return false;
            }
            return true;
        },
        20, 30);

    EXPECT_EQ(message, MacStartupView::kFailedMessage);
    EXPECT_FALSE(spinning) << "nothing is under way once the failure is shown";
    EXPECT_TRUE(alertShown);
}

// A backend that answers its status probe, then stops listening: the page
// load is refused.
constexpr const char* kRefusingBackend = R"(
import argparse, json, os, signal, socket, sys, time
parser = argparse.ArgumentParser()
for name in ("--port", "--parent-pid", "--ready-file", "--data-dir", "--config"):
    parser.add_argument(name)
args = parser.parse_args()
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
ready = args.ready_file + ".tmp"
with open(ready, "w") as out:
    json.dump({"port": listener.getsockname()[1]}, out)
os.replace(ready, args.ready_file)
connection, _ = listener.accept()
connection.recv(65536)
body = json.dumps({"profiles": [], "counts": {}}).encode()
connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                   + b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
connection.close()
listener.close()
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while os.getppid() == int(args.parent_pid):
    time.sleep(0.2)
)";

TEST(ApplicationRunTest, ARefusedLibraryPageKeepsTheOverlayAndShowsNoErrorPage) {
    TempDir dir;
    fs::copy(AURELUNE_BUNDLE_DIR, dir / "Aurelune",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::ofstream(dir / "Aurelune/Contents/Resources/Backend/server.py") << kRefusingBackend;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(dir / "Aurelune");
    auto app = AureluneMacApp::create(options);

    bool requested = false;
    int finishedLoads = 0;
    gulong watch = 0;
    int quietSteps = 0;
    bool overlayKept = false;
    std::string failure;
    testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            if (!delegate || !delegate->web()) {
                return true;
            }
            if (!requested) {
                requested = currentUri(delegate->web()).find("/#films") != std::string::npos;
                if (requested) {
                    watch = g_signal_connect(
                        delegate->web(), "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                            *static_cast<int*>(count) += event == WEBKIT_LOAD_FINISHED;
                        }),
                        &finishedLoads);
                }
                return true;
            }
            // Settled: the refused load has ended and nothing has been
            // loading for a second and a half since.
            quietSteps = finishedLoads == 0 || webkit_web_view_is_loading(delegate->web())
                             ? 0
                             : quietSteps + 1;
            if (quietSteps < 30) {
                return true;
            }
            overlayKept = delegate->startupOverlay() != nullptr;
            g_signal_handler_disconnect(delegate->web(), watch);
            delegate->requestTermination();
            return false;
        },
        50, 60, [&] { failure = "timed out"; });

    ASSERT_EQ(failure, "");
    ASSERT_TRUE(requested);
    EXPECT_TRUE(overlayKept) << "an error page counted as the library";
}

// The built executable, run from a copy of the bundle, ends app and backend
// in order on SIGTERM.
TEST(ApplicationRunTest, SigtermEndsTheAppAndItsBackendInOrder) {
    TempDir dir;
    fs::copy(AURELUNE_BUNDLE_DIR, dir / "Aurelune",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    testing::AppProcess::Options options;
    options.executable = dir / "Aurelune/Contents/MacOS/aurelune";
    testing::AppProcess app(options);

    // Read the lifecycle lines until the library page is shown.
    std::smatch match;
    int backendPid = 0;
    bool shown = app.waitForErrors(
        [&](const std::string& lines) {
            if (std::regex_search(lines, match,
                                  std::regex(R"(aurelune-event backend-launched (\d+))"))) {
                backendPid = std::stoi(match[1]);
            }
            return std::regex_search(
                lines, std::regex(R"((^|\n)aurelune-event overlay-removed http://127\.0\.0\.1:[0-9]+/#films)"));
        },
        60);
    ASSERT_TRUE(shown) << app.errors();
    ASSERT_TRUE(processAlive(backendPid));

    app.sendTerminate();
    ASSERT_TRUE(app.waitForExit(10));
    EXPECT_EQ(app.exitCode(), 0);
    for (int i = 0; i < 200 && processAlive(backendPid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(processAlive(backendPid));
}

// On a session bus of its own: a second plain launch raises the first app's
// window and ends at once; a self-check launch runs beside it.
TEST(ApplicationRunTest, ASecondLaunchRaisesTheRunningAppAndASelfCheckRunsByItself) {
    testing::AppProcess::Options busOptions;
    busOptions.executable = "/usr/bin/dbus-daemon";
    busOptions.arguments = {"--session", "--nofork", "--print-address=1"};
    testing::AppProcess bus(busOptions);
    ASSERT_TRUE(bus.waitForOutput(
        [](const std::string& out) { return out.find('\n') != std::string::npos; }, 10));
    const std::string address = bus.output().substr(0, bus.output().find('\n'));

    auto launch = [&](std::vector<std::string> arguments) {
        testing::AppProcess::Options options;
        options.arguments = std::move(arguments);
        options.environment = {{"DBUS_SESSION_BUS_ADDRESS", address}};
        return std::make_unique<testing::AppProcess>(options);
    };
    auto saw = [](testing::AppProcess& app, const std::string& event, double seconds) {
        return app.waitForErrors(
            [&](const std::string& lines) { return lines.find(event) != std::string::npos; },
            seconds);
    };

    auto first = launch({});
    ASSERT_TRUE(saw(*first, "aurelune-event window-shown", 60)) << first->errors();

    auto second = launch({});
    ASSERT_TRUE(second->waitForExit(30)) << "the second launch kept running";
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(saw(*first, "aurelune-event window-raised", 10)) << first->errors();
    EXPECT_EQ(second->errors().find("aurelune-event"), std::string::npos)
        << "the second launch built a window or a backend: " << second->errors();

    auto check = launch({"--check-native-player", (first->scratch() / "none.mp4").string()});
    EXPECT_TRUE(saw(*check, "aurelune-event window-shown", 60)) << check->errors();
    EXPECT_TRUE(check->running());
    first->waitForErrors([](const std::string&) { return false; }, 1);
    std::string raised = first->errors();
    EXPECT_EQ(raised.find("window-raised"), raised.rfind("window-raised"))
        << "the self-check raised the running app";

    for (auto* app : {check.get(), first.get()}) {
        app->sendTerminate();
        EXPECT_TRUE(app->waitForExit(20));
    }
    bus.sendTerminate();
    bus.waitForExit(5);
}

} // namespace
} // namespace aurelune
