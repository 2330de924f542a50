// Time from opening a 1080p file to its first displayed picture: through
// VlcMediaPlayer (the picture reaching the main thread) against bare libVLC
// with the same arguments rendering into memory (the picture reaching the
// display callback).

#include "BareLibvlc.hpp"
#include "BenchmarkSupport.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"

#include <vlc/vlc.h>

#include <cstdio>
#include <vector>

using namespace aurelune;

namespace {

constexpr int kRuns = 11;

double throughPlayer(VlcMediaPlayerFactory& factory, const std::string& uri) {
    auto player = factory.create();
    if (!player->setMedia(uri, {})) {
        return -1;
    }
    const double start = bench::monotonicSeconds();
    player->play();
    // The sink's count, as the view sees it (statistics would also ask the engine).
    auto sink = player->frameSink();
    bool shown = bench::runMainLoopUntil([&] { return sink->displayedPictures() > 0; }, 20);
    const double took = bench::monotonicSeconds() - start;
    factory.releaseInBackground(player);
    // Nothing of this run may overlap the next one.
    bench::runMainLoopUntil([&] { return factory.waitForReleases(0); }, 20);
    return shown ? took : -1;
}

} // namespace

int main() {
    const std::string file = bench::fixture("film-1080p.mp4");
    if (file.empty()) {
        std::printf("first picture: no film-1080p.mp4 (backend/media.py failed); skipped\n");
        return 0;
    }
    const std::string uri = bench::fileUri(file);
    auto instance = VlcInstance::create(bench::engineArguments());
    libvlc_instance_t* bareInstance = bench::newBareInstance();
    if (!instance || !bareInstance) {
        std::printf("first picture: the engine does not start; skipped\n");
        return 0;
    }
    {
        VlcMediaPlayerFactory factory(instance, 10.0);
        // One of each first, so that both find the plugins and the file cached.
        throughPlayer(factory, uri);
        bench::bareLibvlcFirstPicture(bareInstance, uri);
        std::vector<double> ours, bare;
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(throughPlayer(factory, uri));
            bare.push_back(bench::bareLibvlcFirstPicture(bareInstance, uri));
        }
        bench::runMainLoopUntil([&] { return factory.waitForReleases(0); }, 20);
        const double o = bench::median(ours), b = bench::median(bare);
        std::printf("first picture of a 1080p file, median of %d runs:\n", kRuns);
        std::printf("  VlcMediaPlayer (picture on the main thread): %7.1f ms\n", o * 1000);
        std::printf("  bare libVLC (picture in the display callback): %5.1f ms\n", b * 1000);
        std::printf("  ratio: %.2f\n", b > 0 ? o / b : 0.0);
    }
    libvlc_release(bareInstance);
    return 0;
}
