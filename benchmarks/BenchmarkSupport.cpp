#include "BenchmarkSupport.hpp"

#include <glib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace aurelune::bench {

std::vector<std::string> engineArguments() {
    return {"--aout=dummy", "--avcodec-hw=none"};
}

std::string fixture(const std::string& name) {
    std::filesystem::path cache;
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
    bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                            nullptr, nullptr, &printed, nullptr, &status, nullptr);
    g_free(printed);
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
    guint wake = g_timeout_add(1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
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

} // namespace aurelune::bench
