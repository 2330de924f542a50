/*
 * Sets up what a benchmark runs on and supplies its clocks. Media is made on demand by a Python
 * script and then reused from a cache folder, while the backend runs as a child process tied to
 * its object's lifetime. Both waiting helpers run GLib's default main context on the calling
 * thread, so its handlers fire inside them. The move under Xvfb restarts the program from main, so
 * it belongs before any other work.
 */
#include "BenchmarkSupport.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace aurelune::bench {

std::vector<std::string> engineArguments() {
    return {"--aout=dummy", "--avcodec-hw=none"};
}

std::string fixture(const std::string& name) {
    std::filesystem::path cache;
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("AURELUNE_MEDIA_CACHE"); env && *env) {
        cache = env;
    } else {
        cache = std::filesystem::path(AURELUNE_BINARY_DIR) / "media-cache";
    }
    auto folder = cache / "backend";
    auto target = folder / name;
    if (std::filesystem::exists(target)) {
        return target.string();
    }
    std::string script = std::string(AURELUNE_SOURCE_DIR) + "/backend/media.py";
    std::string out = folder.string();
    const char* argv[] = {"python3", script.c_str(), "--out", out.c_str(), name.c_str(), nullptr};
    int status = 0;
    char* printed = nullptr;
    // The script's standard output is captured and dropped, which keeps it out of the benchmark's
    // own report; its errors still show.
    bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                            nullptr, nullptr, &printed, nullptr, &status, nullptr);
    g_free(printed);
    // The status means something only if the spawn worked, so that is tested first. A successful
    // exit is not enough either: the file itself must be there.
    if (!ran ||
        !g_spawn_check_wait_status(status, nullptr) || !std::filesystem::exists(target)) {
        return {};
    }
    return target.string();
}

std::string fileUri(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    // Odd counts take the middle value, even ones the mean of the middle two: {4, 1, 3, 2} sorts
    // to 1, 2, 3, 4 and gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double monotonicSeconds() {
    return double(g_get_monotonic_time()) / 1e6;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool runMainLoopUntil(const std::function<bool()>& condition, double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    // The blocking iteration below sleeps until some source is ready. Without this timer, a quiet
    // context would notice neither the deadline nor a condition changed by another thread.
    guint wake = g_timeout_add(1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Looked at before the loop, so a condition that already holds succeeds even with zero
    // seconds.
    bool held = condition();
    while (!held && monotonicSeconds() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(wake);
    return held;
}

void runMainLoopFor(double seconds) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(guint(seconds * 1000), [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

StandInBackend::StandInBackend(const std::string& folder) : m_readyFile(folder + "/ready.json") {
    const std::string data = folder + "/backend-data";
    const std::string config = folder + "/config.json";
    g_file_set_contents(config.c_str(), "{}", -1, nullptr);
    const std::string script = std::string(AURELUNE_SOURCE_DIR) + "/backend/server.py";
    const std::string parent = std::to_string(getpid());
    const char* argv[] = {"/usr/bin/python3", "-B", "-s", script.c_str(), "--port", "0", "--parent-pid", parent.c_str(),
                          "--ready-file", m_readyFile.c_str(), "--data-dir", data.c_str(), "--config", config.c_str(),
                          nullptr};
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    const char* environment[] = {"PATH=/usr/bin:/bin", "PYTHONNOUSERSITE=1", "PYTHONDONTWRITEBYTECODE=1",
                                 "LANG=fr_FR.UTF-8", nullptr};
    // Replaces the inherited environment entirely, so the caller's own variables do not reach the
    // backend.
    g_subprocess_launcher_set_environ(launcher, const_cast<char**>(environment));
    // A failed spawn leaves this null, which started() reports and the destructor skips.
    m_process = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);
}

StandInBackend::~StandInBackend() {
    if (m_process) {
        g_subprocess_send_signal(m_process, SIGTERM);
        g_subprocess_wait(m_process, nullptr, nullptr);
        g_object_unref(m_process);
    }
}

int StandInBackend::port() const {
    gchar* text = nullptr;
    if (!g_file_get_contents(m_readyFile.c_str(), &text, nullptr, nullptr)) {
        return 0;
    }
    // A plain text search, not a JSON parse: in {"port": 8123} it finds the key, then the colon,
    // and atoi skips the space. A missing key or colon gives 0, like a missing file, so a polling
    // caller keeps waiting.
    const char* key = std::strstr(text, "\"port\"");
    const char* colon = key ? std::strchr(key, ':') : nullptr;
    const int value = colon ? std::atoi(colon + 1) : 0;
    g_free(text);
    return value;
}

void reExecUnderXvfb(char** argv, Xvfb options) {
    if (std::getenv("DISPLAY") || std::getenv("AURELUNE_BENCH_XVFB")) {
        return;
    }
    // Set before the exec so that the new process inherits it and cannot start Xvfb again, even if
    // it still finds no DISPLAY.
    setenv("AURELUNE_BENCH_XVFB", "1", 1);
    std::vector<std::string> args{"xvfb-run", "-a", "-s",
                                  options.anyUser ? "-ac -screen 0 1920x1080x24" : "-screen 0 1920x1080x24"};
    if (options.sessionBus) {
        // Goes between xvfb-run's options and the program, so the session bus starts inside the
        // new display and wraps the program.
        args.insert(args.end(), {"dbus-run-session", "--"});
    }
    for (char** a = argv; *a; ++a) {
        args.emplace_back(*a);
    }
    // These point into the strings of `args`, which must not change from here on.
    std::vector<char*> pointers;
    for (auto& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    // Comes back only on failure; the caller then carries on without a display.
    execvp("xvfb-run", pointers.data());
}

} // namespace aurelune::bench
