// Time from a channel change to the next channel's first displayed picture:
// NativeMovieModel::zap(+1) (a new player, a new session, the backend's
// live relay) against bare libVLC opening the same live-source address.
// Runs the stand-in backend as the app does.

#include "BareLibvlc.hpp"
#include "BenchmarkSupport.hpp"
#include "platform/Clock.hpp"
#include "platform/HttpClient.hpp"
#include "platform/Json.hpp"
#include "platform/UserDefaults.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "player/model/NativeMovieModel.hpp"

#include <gio/gio.h>
#include <vlc/vlc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace aurelune;

namespace {

constexpr int kRuns = 9;

// The stand-in backend in a temporary folder; its port, or 0.
struct Backend {
    // Stays null when the process could not be started; the destructor then only removes the
    // folder.
    GSubprocess* process = nullptr;
    std::filesystem::path folder;
    int port = 0;

    // Blocks until the backend has reported its port, for at most 30 seconds. Failure shows only
    // as a port of 0, which main checks.
    Backend() {
        char pattern[] = "/tmp/aurelune-zap-XXXXXX";
        folder = mkdtemp(pattern);
        auto script = std::string(AURELUNE_SOURCE_DIR) + "/backend/server.py";
        auto ready = (folder / "ready.json").string();
        auto data = (folder / "data").string();
        auto config = (folder / "config.json").string();
        // The backend is pointed at the folder holding the live.ts fixture, which is why main
        // makes sure the fixtures exist before constructing this.
        json::Value options = {{"mediaCache", std::filesystem::path(bench::fixture("live.ts"))
                                                  .parent_path()
                                                  .string()}};
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the backend starts.
        std::ofstream(config) << options.dump();
        auto parent = std::to_string(getpid());
        const char* argv[] = {"python3", "-B", "-s", script.c_str(), "--port", "0",
                              "--parent-pid", parent.c_str(), "--ready-file", ready.c_str(),
                              "--data-dir", data.c_str(), "--config", config.c_str(), nullptr};
        process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
        if (!process) {
            return;
        }
        bench::runMainLoopUntil(
            [&] {
                // Until the ready file exists and parses as JSON with a port, the result is 0 and
                // the loop asks again. A half-written file is therefore harmless.
                std::ifstream in(ready);
                std::stringstream text;
                text << in.rdbuf();
                auto parsed = json::parse(text.str());
                port = parsed ? static_cast<int>(json::integerAt(*parsed, "port").value_or(0)) : 0;
                return port != 0;
            },
            30);
    }
    // Waits for the process to end before deleting the folder, so the backend is no longer using
    // its data there.
    ~Backend() {
        if (process) {
            g_subprocess_send_signal(process, SIGTERM);
            g_subprocess_wait(process, nullptr, nullptr);
            g_object_unref(process);
        }
        std::filesystem::remove_all(folder);
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Needs a player that has not shown anything yet, since any earlier picture would satisfy the
// count at once. Callers therefore pass the model's current player after each zap. Gives false
// after 20 seconds without a picture, or without a sink.
bool firstPicture(const std::shared_ptr<MediaPlayer>& player) {
    // The view would start it; here the benchmark does.
    player->play();
    auto sink = player->frameSink();
    return bench::runMainLoopUntil([&] { return sink && sink->displayedPictures() > 0; }, 20);
}

} // namespace

int main() {
    if (bench::fixture("live.ts").empty() || bench::fixture("still.ts").empty()) {
        std::printf("zap: no live fixtures (backend/media.py failed); skipped\n");
        return 0;
    }
    Backend backend;
    auto instance = VlcInstance::create(bench::engineArguments());
    libvlc_instance_t* bareInstance = bench::newBareInstance();
    if (backend.port == 0 || !instance || !bareInstance) {
        std::printf("zap: the backend or the engine does not start; skipped\n");
        return 0;
    }
    {
        // The model is handed these objects, so they are declared before it and destroyed after
        // it. The inner scope ends them all before the bare instance is released and the backend
        // stops.
        SystemClock clock;
        HttpClient http(clock, HttpClient::Proxy::None);
        UserDefaults defaults(backend.folder / "defaults.json");
        VlcMediaPlayerFactory factory(instance, 10.0);
        NativeMovieRequest request;
        request.key = "live:1";
        request.kind = "live";
        request.title = "Aurelune Info";
        request.profile = "p1";
        auto model = NativeMovieModel::create(request, backend.origin(),
                                              {clock, http, defaults, factory, [] { return true; }});
        // Zapping becomes possible only after work done on the main loop, so this waits for it;
        // the check below tells success from a timeout.
        bench::runMainLoopUntil([&] { return model->canZap(); }, 20);
        if (!model->canZap() || !firstPicture(model->player())) {
            std::printf("zap: the first channel does not play; skipped\n");
            model->stopPlayback();
            libvlc_release(bareInstance);
            return 0;
        }
        std::vector<double> ours, bare;
        for (int i = 0; i < kRuns; ++i) {
            // The clock starts before zap, so replacing the old player counts as well as opening
            // the new channel.
            const double start = bench::monotonicSeconds();
            model->zap(+1);
            const bool shown = firstPicture(model->player());
            ours.push_back(shown ? bench::monotonicSeconds() - start : -1);
            // The same address, the next channel's, for the bare engine.
            const std::string next = backend.origin() + "/api/live-source/" +
                                     model->request().key +
                                     "?format=ts&alternate=0&session=bare-" + std::to_string(i);
            // The model has already moved on, so its key names the channel just timed. The run
            // number gives each opening its own session name: bare-0, bare-1 and so on.
            bare.push_back(bench::bareLibvlcFirstPicture(bareInstance, next));
        }
        // Playback is stopped first, then the main loop runs until the factory reports its players
        // released, before the factory goes out of scope.
        model->stopPlayback();
        bench::runMainLoopUntil([&] { return factory.waitForReleases(0); }, 20);
        const double o = bench::median(ours), b = bench::median(bare);
        std::printf("channel change to the next channel's first picture, median of %d:\n", kRuns);
        std::printf("  zap(+1) through the model:        %7.1f ms\n", o * 1000);
        std::printf("  bare libVLC on the same address:  %7.1f ms\n", b * 1000);
        // With 0.30 s against 0.25 s this prints 1.20; a bare median that is not positive prints
        // 0.00 instead of dividing by it.
        std::printf("  ratio: %.2f\n", b > 0 ? o / b : 0.0);
    }
    libvlc_release(bareInstance);
    return 0;
}
