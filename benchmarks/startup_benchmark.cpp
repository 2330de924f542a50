// How soon the library page is up: from starting the app to its page loaded,
// against a bare reference, a program that starts the stand-in backend as
// the app does and loads the same page in a bare web view. Both run as
// fresh processes, interleaved over several rounds; the figure is the median
// of each, and their ratio.

#include "BenchmarkSupport.hpp"
#include "platform/RendererChoice.hpp"

#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace aurelune;

namespace {

constexpr const char* kBareMode = "--bare-reference";
constexpr const char* kBareLoaded = "bare-reference loaded";
constexpr const char* kAppLoaded = "aurelune-event overlay-removed";

// The reference: the stand-in backend started first thing, with the
// arguments the app gives it, a web view with an empty page (so that its
// web process starts meanwhile), and the library page loaded in it as soon
// as the backend's ready file is there.
int bareReference(const std::string& folder) {
    bench::StandInBackend backend(folder);
    if (!backend.started()) {
        return 1;
    }
    gtk_init();
    // The renderer the app picks for this machine, so both draw alike; it
    // probes the display, so it comes after GTK has opened it.
    renderer::chooseForThisMachine();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* web = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), web);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "", nullptr);
    int port = 0;
    bool loaded = false;
    g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer flag) {
                         const char* uri = webkit_web_view_get_uri(view);
                         if (event == WEBKIT_LOAD_FINISHED && uri && g_str_has_prefix(uri, "http")) {
                             *static_cast<bool*>(flag) = true;
                         }
                     }),
                     &loaded);
    if (bench::runMainLoopUntil([&] { return (port = backend.port()) > 0; }, 30)) {
        const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/#films";
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), page.c_str());
        if (bench::runMainLoopUntil([&] { return loaded; }, 30)) {
            std::fprintf(stderr, "%s\n", kBareLoaded);
            std::fflush(stderr);
            bench::runMainLoopFor(0.2);
        }
    }
    gtk_window_destroy(GTK_WINDOW(window));
    return loaded ? 0 : 1;
}

// The app's lifecycle lines timed on the way, to show where the time goes.
constexpr const char* kAppSteps[] = {"aurelune-event backend-launched",
                                     "aurelune-event gtk-initialised",
                                     "aurelune-event window-shown",
                                     "aurelune-event page-requested"};
using StepTimes = std::vector<std::vector<double>>;

// Seconds from starting `argv` until `line` appears on its standard error;
// negative when it does not within the limit. The process is ended then.
// With `steps`, the time each of kAppSteps first appeared is added to it.
double secondsUntil(std::vector<std::string> argv, const char* line, const std::string& home,
                    StepTimes* steps = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    const double start = bench::monotonicSeconds();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        for (const char* folder : {"data", "config", "cache", "state"}) {
            std::filesystem::create_directories(home + "/" + folder);
        }
        setenv("AURELUNE_DEBUG_EVENTS", "1", 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string seen;
    std::vector<double> stepSeen;
    double took = -1;
    while (bench::monotonicSeconds() - start < 30) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        seen.append(buffer, std::size_t(n));
        const double now = bench::monotonicSeconds() - start;
        for (std::size_t i = 0; steps && i < std::size(kAppSteps); ++i) {
            if (stepSeen.size() <= i) {
                stepSeen.resize(std::size(kAppSteps), -1);
            }
            if (stepSeen[i] < 0 && seen.find(kAppSteps[i]) != std::string::npos) {
                stepSeen[i] = now;
            }
        }
        if (seen.find(line) != std::string::npos) {
            took = now;
            break;
        }
    }
    if (steps && took > 0) {
        steps->resize(std::size(kAppSteps));
        for (std::size_t i = 0; i < stepSeen.size(); ++i) {
            if (stepSeen[i] >= 0) {
                (*steps)[i].push_back(stepSeen[i]);
            }
        }
    }
    if (took < 0 && std::getenv("AURELUNE_BENCH_VERBOSE")) {
        std::fprintf(stderr, "%s said:\n%s\n", argv[0].c_str(), seen.c_str());
    }
    kill(pid, SIGTERM);
    // Keeps reading, so that a process writing on its way out cannot block.
    for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        char buffer[4096];
        if (poll(&p, 1, 50) > 0 && read(pipeFds[0], buffer, sizeof buffer) <= 0) {
            waitpid(pid, &status, 0);
            break;
        }
    }
    close(pipeFds[0]);
    std::filesystem::remove_all(home);
    return took;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], kBareMode) == 0) {
        return bareReference(argv[2]);
    }
    bench::reExecUnderXvfb(argv, {.sessionBus = true});
    if (!std::getenv("DISPLAY")) {
        std::printf("start to page: no X display; skipped\n");
        return 0;
    }
    // No accessibility bus: one run's bus would outlive its folders.
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GTK_A11Y", "none", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // AURELUNE_BENCH_APP times another build's app (a copy of its bundle).
    const char* other = std::getenv("AURELUNE_BENCH_APP");
    const std::string app =
        other ? std::string(other) : std::string(AURELUNE_BUNDLE_DIR) + "/Contents/MacOS/aurelune";
    if (access(app.c_str(), X_OK) != 0) {
        std::printf("start to page: %s is not built; skipped\n", app.c_str());
        return 0;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const int rounds = std::max(1, std::atoi(std::getenv("AURELUNE_BENCH_ROUNDS") ?: "3") * 2);
    std::vector<double> ours, bare;
    StepTimes steps;
    for (int round = 0; round < rounds; ++round) {
        char home[] = "/tmp/aurelune-start-XXXXXX";
        if (!mkdtemp(home)) {
            return 1;
        }
        const double a = secondsUntil({app}, kAppLoaded, home, &steps);
        if (!mkdtemp(std::strcpy(home, "/tmp/aurelune-start-XXXXXX"))) {
            return 1;
        }
        const double b = secondsUntil({self, kBareMode, home}, kBareLoaded, home);
        if (a > 0) {
            ours.push_back(a);
        }
        if (b > 0) {
            bare.push_back(b);
        }
    }
    if (ours.empty() || bare.empty()) {
        std::printf("start to page: %s never showed its page; skipped\n", ours.empty() ? "the app" : "the reference");
        return 0;
    }
    const double o = bench::median(ours), r = bench::median(bare);
    std::printf("Start to library page, medians of %d runs each, interleaved:\n", rounds);
    std::printf("  %-52s %6.3f s\n", "our app (window shown, backend ready, page loaded)", o);
    std::printf("  %-52s %6.3f s\n", "bare reference: stand-in backend + bare web view", r);
    std::printf("  ratio %.2f (target 1.10 or less)\n", o / r);
    std::printf("  our app's steps from its start, medians:");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].empty()) {
            std::printf(" %s %.3f s%s", kAppSteps[i] + std::strlen("aurelune-event "),
                        bench::median(steps[i]), i + 1 < steps.size() ? "," : "");
        }
    }
    std::printf("\n");
    return 0;
}
