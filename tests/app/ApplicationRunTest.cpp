// The whole app against the real stand-in backend, in a real window under Xvfb.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "support/AppProcess.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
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

// A session bus of the test's own, so that launches meet on it alone.
class PrivateBus {
public:
    PrivateBus() {
        testing::AppProcess::Options options;
        options.executable = "/usr/bin/dbus-daemon";
        options.arguments = {"--session", "--nofork", "--print-address=1"};
        m_daemon = std::make_unique<testing::AppProcess>(options);
        if (m_daemon->waitForOutput(
                [](const std::string& out) { return out.find('\n') != std::string::npos; }, 10)) {
            address = m_daemon->output().substr(0, m_daemon->output().find('\n'));
        }
    }
    ~PrivateBus() {
        m_daemon->sendTerminate();
        m_daemon->waitForExit(5);
    }

    // A launch of the app on this bus.
    std::unique_ptr<testing::AppProcess> launch(std::vector<std::string> arguments,
                                                fs::path executable = {}) const {
        testing::AppProcess::Options options;
        options.arguments = std::move(arguments);
        options.executable = std::move(executable);
        options.environment = {{"DBUS_SESSION_BUS_ADDRESS", address}};
        return std::make_unique<testing::AppProcess>(options);
    }

    std::string address;

private:
    std::unique_ptr<testing::AppProcess> m_daemon;
};

bool sawEvent(testing::AppProcess& app, const std::string& event, double seconds) {
    return app.waitForErrors(
        [&](const std::string& lines) { return lines.find(event) != std::string::npos; }, seconds);
}

int backendPidOf(const std::string& lines) {
    std::smatch match;
    if (std::regex_search(lines, match, std::regex(R"(aurelune-event backend-launched (\d+))"))) {
        return std::stoi(match[1]);
    }
    return 0;
}

// On a session bus of its own: a second plain launch raises the first app's
// window and ends at once; a self-check launch runs beside it.
TEST(ApplicationRunTest, ASecondLaunchRaisesTheRunningAppAndASelfCheckRunsByItself) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    auto launch = [&](std::vector<std::string> arguments) { return bus.launch(std::move(arguments)); };
    auto saw = [](testing::AppProcess& app, const std::string& event, double seconds) {
        return sawEvent(app, event, seconds);
    };

    auto first = launch({});
    ASSERT_TRUE(saw(*first, "aurelune-event window-shown", 60)) << first->errors();

    auto second = launch({});
    ASSERT_TRUE(second->waitForExit(30)) << "the second launch kept running";
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(saw(*first, "aurelune-event window-raised", 10)) << first->errors();
    // GTK starts before the launch learns that it is the second one; nothing
    // else does.
    std::istringstream lines(second->errors());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("aurelune-event ", 0) == 0) {
            EXPECT_EQ(line, "aurelune-event gtk-initialised ")
                << "the second launch built a window or a backend";
        }
    }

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
}

// The first launch starts its backend before GTK, once the session bus has
// said that no app runs, and the library comes from that backend.
TEST(ApplicationRunTest, AFirstLaunchStartsItsBackendBeforeGtk) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    auto app = bus.launch({});
    ASSERT_TRUE(sawEvent(*app, "aurelune-event overlay-removed http://127.0.0.1:", 60))
        << app->errors();
    const std::string lines = app->errors();
    const auto backend = lines.find("aurelune-event backend-launched ");
    const auto gtk = lines.find("aurelune-event gtk-initialised");
    ASSERT_NE(backend, std::string::npos) << lines;
    ASSERT_NE(gtk, std::string::npos) << lines;
    EXPECT_LT(backend, gtk) << lines;
    EXPECT_EQ(lines.find("backend-launched"), lines.rfind("backend-launched"))
        << "two backends: " << lines;
    EXPECT_TRUE(processAlive(backendPidOf(lines)));
    app->sendTerminate();
    EXPECT_TRUE(app->waitForExit(20));
}

// A launch that found the name free and started its backend, but was
// overtaken by another launch before it registered, hands over to the
// running app and stops the backend it started; its ready file goes too,
// and the running app's backend is left alone. The launch's helper holds it
// (SIGSTOP) right after its start, while the other launch becomes the app.
TEST(ApplicationRunTest, ALaunchOvertakenByAnotherStopsTheBackendItStartedEarly) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    TempDir dir;
    fs::copy(AURELUNE_BUNDLE_DIR, dir / "Aurelune",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path helpers = dir / "Aurelune/Contents/Helpers";
    fs::remove(helpers / "AurelunePython-x86_64");
    std::ofstream(helpers / "AurelunePython-x86_64") << R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in
    --parent-pid) parent=$2 ;;
    --ready-file) ready=$2 ;;
  esac
  shift
done
echo '{"port": 9}' > "$ready"
kill -STOP "$parent"
here=$(dirname "$0")
echo "$$ $ready" > "$here/started.tmp" && mv "$here/started.tmp" "$here/started"
exec sleep 60
)";
    fs::permissions(helpers / "AurelunePython-x86_64", fs::perms::owner_all);

    auto overtaken = bus.launch({}, dir / "Aurelune/Contents/MacOS/aurelune");
    int helperPid = 0;
    std::string readyFile;
    ASSERT_TRUE(runUntil(
        [&] {
            std::ifstream started(helpers / "started");
            return bool(started >> helperPid >> readyFile);
        },
        30))
        << overtaken->errors();
    EXPECT_TRUE(fs::exists(readyFile));

    auto first = bus.launch({});
    ASSERT_TRUE(sawEvent(*first, "aurelune-event window-shown", 60))
        << "the held launch had registered already: " << first->errors();
    ::kill(overtaken->pid(), SIGCONT);
    ASSERT_TRUE(overtaken->waitForExit(30)) << overtaken->errors();
    EXPECT_EQ(overtaken->exitCode(), 0);
    EXPECT_TRUE(sawEvent(*first, "aurelune-event window-raised", 10)) << first->errors();

    EXPECT_FALSE(processAlive(helperPid)) << "the early backend outlived its launch";
    EXPECT_FALSE(fs::exists(readyFile));
    EXPECT_EQ(overtaken->errors().find("window-shown"), std::string::npos) << overtaken->errors();
    ASSERT_TRUE(sawEvent(*first, "aurelune-event overlay-removed http://127.0.0.1:", 60))
        << first->errors();
    EXPECT_TRUE(processAlive(backendPidOf(first->errors()))) << first->errors();

    first->sendTerminate();
    EXPECT_TRUE(first->waitForExit(20));
}

} // namespace
} // namespace aurelune
