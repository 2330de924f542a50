// How smoothly the library page scrolls under each GSK renderer: the one the
// app chooses for this machine, GL and cairo. Each row runs as a fresh
// process, since GTK reads GSK_RENDERER once per process: it starts the
// stand-in backend as the app does, shows its library page in a bare web
// view in a 1280×800 window and has the page scroll itself for 4 s, one step
// per animation frame. Rows are interleaved over several rounds; the figures
// are medians.

#include "BenchmarkSupport.hpp"
#include "platform/RendererChoice.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace aurelune;

namespace {

constexpr const char* kRowMode = "--scroll-row";
constexpr double kLongFrameMs = 50;

struct Row {
    const char* name;
    const char* argument;
    const char* gskRenderer; // nullptr: the app's own choice
};

constexpr Row kRows[] = {
    {"renderer the app chooses", "chosen", nullptr},
    {"GSK_RENDERER=gl", "gl", "gl"},
    {"GSK_RENDERER=cairo", "cairo", "cairo"},
};

// What one row's process measured; it prints them on one line for the parent.
struct Figures {
    std::string renderer;
    double pageHeight = 0;   // px, as served
    double tilesAdded = 0;   // copies of its tiles put in to make it scroll
    double scrolledOver = 0; // px the document could scroll during the run
    double pageFps = 0;
    double medianIntervalMs = 0;
    double p95IntervalMs = 0;
    double longFrames = 0;
    double uiPaintsPerSecond = 0;
    double uiCpuPerSecond = 0;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::ceil(fraction * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Runs a script in the page and gives its result as text ("" on an error or
// past the time limit); a returned promise is waited for. The loop sleeps
// until the answer comes, so that waiting adds nothing to the CPU figure.
std::string callInPage(WebKitWebView* view, const char* body, double seconds) {
    struct Call {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        GCancellable* cancellable = g_cancellable_new();
        std::string result;
    } call;
    webkit_web_view_call_async_javascript_function(
        view, body, -1, nullptr, nullptr, nullptr, call.cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* c = static_cast<Call*>(data);
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* text = jsc_value_to_string(value);
                c->result = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            g_main_loop_quit(c->loop);
        },
        &call);
    // Cancelling still answers, so the call's data on this stack outlives it.
    const guint limit = g_timeout_add(
        guint(seconds * 1000),
        +[](gpointer cancellable) -> gboolean {
            g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
            return G_SOURCE_REMOVE;
        },
        call.cancellable);
    g_main_loop_run(call.loop);
    if (!g_cancellable_is_cancelled(call.cancellable)) {
        g_source_remove(limit);
    }
    g_object_unref(call.cancellable);
    g_main_loop_unref(call.loop);
    return call.result;
}

// The demo library is short: where the page is less than four screens tall,
// its tiles are repeated in it (same markup, style and pictures), so that
// there is something to scroll.
constexpr const char* kLengthenPage = R"js(
    const root = document.scrollingElement;
    const served = root.scrollHeight;
    const row = document.querySelector('#view .tiles');
    const tiles = row ? Array.from(row.children) : [];
    let added = 0;
    while (tiles.length && added < 300 && root.scrollHeight < 4 * innerHeight) {
        for (const tile of tiles) row.appendChild(tile.cloneNode(true));
        added += tiles.length;
    }
    return served + ' ' + added + ' ' + (root.scrollHeight - innerHeight);
)js";

// Scrolls at a steady speed, turning back at either end, for four seconds,
// and gives the animation frames' timestamps (ms). The step follows the time
// since the last frame, so a slow renderer covers the same distance.
constexpr const char* kScrollPage = R"js(
    const root = document.scrollingElement;
    const speed = 1200;
    const stamps = [];
    let direction = 1;
    return new Promise((resolve) => {
        const step = (now) => {
            if (stamps.length) {
                const end = root.scrollHeight - innerHeight;
                if ((direction > 0 && scrollY >= end) || (direction < 0 && scrollY <= 0)) direction = -direction;
                scrollBy(0, direction * speed * (now - stamps[stamps.length - 1]) / 1000);
            }
            stamps.push(now);
            if (now - stamps[0] < 4000) {
                requestAnimationFrame(step);
            } else {
                scrollTo(0, 0);
                resolve(stamps.join(' '));
            }
        };
        requestAnimationFrame(step);
    });
)js";

// One row, in this process: prints "figures …" or "skipped <why>" on stdout.
int runRow(const Row& row, const std::string& folder) {
    // A row that hangs ends by itself rather than holding up the others.
    alarm(120);
    bench::StandInBackend backend(folder);
    if (!backend.started()) {
        std::printf("skipped the stand-in backend does not start\n");
        return 0;
    }
    gtk_init();
    if (!row.gskRenderer) {
        // As the app does: after GTK opened the display, before the first window.
        renderer::chooseForThisMachine();
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* web = webkit_web_view_new();
    auto* view = WEBKIT_WEB_VIEW(web);
    gtk_window_set_child(GTK_WINDOW(window), web);
    gtk_window_present(GTK_WINDOW(window));

    bool loaded = false;
    g_signal_connect(web, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer flag) {
                         const char* uri = webkit_web_view_get_uri(v);
                         if (event == WEBKIT_LOAD_FINISHED && uri &&
                             g_str_has_prefix(uri, "http")) {
                             *static_cast<bool*>(flag) = true;
                         }
                     }),
                     &loaded);
    int port = 0;
    if (!bench::runMainLoopUntil([&] { return (port = backend.port()) > 0; }, 30)) {
        std::printf("skipped the stand-in backend never became ready\n");
        return 0;
    }
    const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/#films";
    webkit_web_view_load_uri(view, page.c_str());
    if (!bench::runMainLoopUntil([&] { return loaded; }, 30)) {
        std::printf("skipped the library page never loaded\n");
        return 0;
    }
    // The page draws its library once it has fetched it, after the load.
    const double shownBy = bench::monotonicSeconds() + 20;
    while (callInPage(view, "return document.querySelector('#view .tile') !== null;", 5) !=
           "true") {
        if (bench::monotonicSeconds() > shownBy) {
            std::printf("skipped the library page never showed its library\n");
            return 0;
        }
        bench::runMainLoopFor(0.1);
    }
    Figures figures;
    std::istringstream(callInPage(view, kLengthenPage, 5)) >> figures.pageHeight >>
        figures.tilesAdded >> figures.scrolledOver;
    // Pictures decoded and the first frames drawn before measuring.
    bench::runMainLoopFor(1.0);

    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    figures.renderer = renderer ? G_OBJECT_TYPE_NAME(renderer) : "none";
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    std::vector<gint64> paints;
    const gulong paintHandler = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            static_cast<std::vector<gint64>*>(data)->push_back(g_get_monotonic_time());
        }),
        &paints);
    const double cpuBefore = bench::processCpuSeconds();
    const double wallBefore = bench::monotonicSeconds();
    const std::string stampText = callInPage(view, kScrollPage, 20);
    const double wall = bench::monotonicSeconds() - wallBefore;
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    g_signal_handler_disconnect(clock, paintHandler);

    std::vector<double> stamps;
    std::istringstream in(stampText);
    for (double stamp; in >> stamp;) {
        stamps.push_back(stamp);
    }
    if (stamps.size() < 2) {
        std::printf("skipped the page's scroll gave no frames\n");
        return 0;
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        intervals.push_back(stamps[i] - stamps[i - 1]);
    }
    figures.pageFps = double(intervals.size()) * 1000 / (stamps.back() - stamps.front());
    figures.medianIntervalMs = bench::median(intervals);
    figures.p95IntervalMs = percentile(intervals, 0.95);
    figures.longFrames = double(std::count_if(intervals.begin(), intervals.end(),
                                              [](double ms) { return ms > kLongFrameMs; }));
    if (paints.size() > 1) {
        figures.uiPaintsPerSecond =
            double(paints.size() - 1) * 1e6 / double(paints.back() - paints.front());
    }
    figures.uiCpuPerSecond = cpu / wall;
    std::printf("figures %s %.0f %.0f %.0f %.3f %.3f %.3f %.0f %.3f %.4f\n",
                figures.renderer.c_str(), figures.pageHeight, figures.tilesAdded,
                figures.scrolledOver, figures.pageFps, figures.medianIntervalMs,
                figures.p95IntervalMs, figures.longFrames, figures.uiPaintsPerSecond,
                figures.uiCpuPerSecond);
    std::fflush(stdout);
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}

// Runs one row as a child of this program and reads what it printed; the
// figures, or the reason it gave none in `why`.
std::optional<Figures> measureRow(const Row& row, std::string& why) {
    char folder[] = "/tmp/aurelune-scroll-XXXXXX";
    if (!mkdtemp(folder)) {
        why = "no temporary folder";
        return std::nullopt;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const bool verbose = std::getenv("AURELUNE_BENCH_VERBOSE") != nullptr;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                         (verbose ? G_SUBPROCESS_FLAGS_NONE : G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    if (row.gskRenderer) {
        g_subprocess_launcher_setenv(launcher, "GSK_RENDERER", row.gskRenderer, TRUE);
    }
    const char* argv[] = {self.c_str(), kRowMode, row.argument, folder, nullptr};
    GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);
    std::optional<Figures> figures;
    char* printed = nullptr;
    if (!child) {
        why = "it does not start";
    } else if (!g_subprocess_communicate_utf8(child, nullptr, nullptr, &printed, nullptr,
                                              nullptr) ||
               !g_subprocess_get_if_exited(child) || g_subprocess_get_exit_status(child) != 0) {
        why = "its process failed";
    } else if (const char* line = std::strstr(printed ? printed : "", "figures ")) {
        Figures f;
        char renderer[128] = {};
        if (std::sscanf(line, "figures %127s %lf %lf %lf %lf %lf %lf %lf %lf %lf", renderer,
                        &f.pageHeight, &f.tilesAdded, &f.scrolledOver, &f.pageFps,
                        &f.medianIntervalMs, &f.p95IntervalMs, &f.longFrames, &f.uiPaintsPerSecond,
                        &f.uiCpuPerSecond) == 10) {
            f.renderer = renderer;
            figures = f;
        } else {
            why = "its figures are unreadable";
        }
    } else if (const char* skipped = std::strstr(printed ? printed : "", "skipped ")) {
        why = std::string(skipped + 8, std::strcspn(skipped + 8, "\n"));
    } else {
        why = "it printed nothing";
    }
    g_free(printed);
    g_clear_object(&child);
    std::filesystem::remove_all(folder);
    return figures;
}

Figures medianOf(const std::vector<Figures>& rounds) {
    auto of = [&](double Figures::*field) {
        std::vector<double> values;
        for (const auto& f : rounds) {
            values.push_back(f.*field);
        }
        return bench::median(values);
    };
    Figures m;
    m.renderer = rounds.front().renderer;
    for (const auto& f : rounds) {
        if (m.renderer.find(f.renderer) == std::string::npos) {
            m.renderer += "/" + f.renderer;
        }
    }
    m.pageHeight = of(&Figures::pageHeight);
    m.tilesAdded = of(&Figures::tilesAdded);
    m.scrolledOver = of(&Figures::scrolledOver);
    m.pageFps = of(&Figures::pageFps);
    m.medianIntervalMs = of(&Figures::medianIntervalMs);
    m.p95IntervalMs = of(&Figures::p95IntervalMs);
    m.longFrames = of(&Figures::longFrames);
    m.uiPaintsPerSecond = of(&Figures::uiPaintsPerSecond);
    m.uiCpuPerSecond = of(&Figures::uiCpuPerSecond);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], kRowMode) == 0) {
        for (const auto& row : kRows) {
            if (std::strcmp(argv[2], row.argument) == 0) {
                return runRow(row, argv[3]);
            }
        }
        return 2;
    }
    bench::reExecUnderXvfb(argv, {.sessionBus = true});
    if (!std::getenv("DISPLAY")) {
        std::printf("library scroll: no X display; skipped\n");
        return 0;
    }
    if (access("/usr/bin/python3", X_OK) != 0) {
        std::printf("library scroll: no /usr/bin/python3 for the stand-in backend; skipped\n");
        return 0;
    }
    // WebKit and GTK are left to draw as they would for a user: no renderer
    // or accessibility switch is set here beyond the rows' own.
    const int rounds = std::max(1, std::atoi(std::getenv("AURELUNE_BENCH_ROUNDS") ?: "3"));
    constexpr std::size_t kRowCount = std::size(kRows);
    std::array<std::vector<Figures>, kRowCount> measured;
    std::array<std::string, kRowCount> why;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t r = 0; r < kRowCount; ++r) {
            if (auto figures = measureRow(kRows[r], why[r])) {
                measured[r].push_back(*figures);
            }
        }
    }

    std::printf(
        "Library page scrolling for 4 s at 1280x800 (page-driven, one step per animation frame), "
        "medians of %d rounds, interleaved:\n",
        rounds);
    std::printf("  %-26s %-18s %7s %8s %8s %6s %9s %8s\n", "row", "GSK renderer", "page fps",
                "p50 ms", "p95 ms", ">50ms", "UI paints", "UI CPU");
    std::array<std::optional<Figures>, kRowCount> medians;
    for (std::size_t r = 0; r < kRowCount; ++r) {
        if (measured[r].empty()) {
            std::printf("  %-26s skipped: %s\n", kRows[r].name, why[r].c_str());
            continue;
        }
        const Figures m = medianOf(measured[r]);
        medians[r] = m;
        std::printf("  %-26s %-18s %7.1f %8.1f %8.1f %6.0f %7.1f/s %6.3f s/s\n", kRows[r].name,
                    m.renderer.c_str(), m.pageFps, m.medianIntervalMs, m.p95IntervalMs,
                    m.longFrames, m.uiPaintsPerSecond, m.uiCpuPerSecond);
    }
    for (const auto& m : medians) {
        if (m && m->tilesAdded > 0) {
            std::printf("  The library page as served is %.0f px tall, less than four screens: its "
                        "tiles were repeated"
                        " %.0f times in the page, which then scrolls over %.0f px.\n",
                        m->pageHeight, m->tilesAdded, m->scrolledOver);
            break;
        }
        if (m) {
            std::printf("  The library page as served is %.0f px tall and scrolls over %.0f px.\n",
                        m->pageHeight, m->scrolledOver);
            break;
        }
    }

    // The chosen row against the row of the other renderer.
    const auto& chosen = medians[0];
    if (!chosen) {
        return 0;
    }
    const bool chosenIsCairo = chosen->renderer.find("Cairo") != std::string::npos;
    const std::size_t otherIndex = chosenIsCairo ? 1 : 2;
    const auto& other = medians[otherIndex];
    if (!other) {
        std::printf("  No comparison: the %s row was skipped.\n", kRows[otherIndex].name);
        return 0;
    }
    const bool asSmooth =
        chosen->p95IntervalMs <= other->p95IntervalMs && chosen->longFrames <= other->longFrames;
    std::printf(
        "  The chosen renderer (%s) %s as smoothly as %s: p95 interval %.1f ms against %.1f ms, "
        "frames over 50 ms %.0f against %.0f.\n",
        chosen->renderer.c_str(), asSmooth ? "scrolls at least" : "does not scroll",
        kRows[otherIndex].name, chosen->p95IntervalMs, other->p95IntervalMs, chosen->longFrames,
        other->longFrames);
    return 0;
}
