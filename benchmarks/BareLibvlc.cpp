/*
 * Times how long bare libVLC takes to put a first picture into plain memory. One Bare on the
 * caller's stack is shared with libVLC's threads: the format callback sizes its buffer, the lock
 * callback lends that buffer out, and the display callback stamps the time and wakes the waiting
 * caller. The callbacks are set before play, and the player is stopped before the Bare goes out of
 * scope.
 */
#include "BareLibvlc.hpp"

#include "BenchmarkSupport.hpp"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace aurelune::bench {

namespace {

struct Bare {
    std::vector<unsigned char> buffer;
    std::mutex mutex;
    std::condition_variable shown;
    double at = 0;
};

} // namespace

libvlc_instance_t* newBareInstance() {
    std::vector<const char*> argv{"--quiet", "--no-video-title-show"};
    const auto extra = engineArguments();
    for (const auto& argument : extra) {
        // Borrows the text held by `extra`, which must stay alive and unchanged until libvlc_new
        // returns.
        argv.push_back(argument.c_str());
    }
    return libvlc_new(int(argv.size()), argv.data());
}

double bareLibvlcFirstPicture(libvlc_instance_t* instance, const std::string& uri) {
    Bare bare;
    libvlc_media_player_t* mp = libvlc_media_player_new(instance);
    libvlc_video_set_callbacks(
        mp,
        [](void* opaque, void** planes) -> void* {
            planes[0] = static_cast<Bare*>(opaque)->buffer.data();
            return nullptr;
        },
        nullptr,
        [](void* opaque, void*) {
            auto* b = static_cast<Bare*>(opaque);
            std::lock_guard lock(b->mutex);
            // Zero means no picture yet, so later pictures leave the first time untouched.
            if (b->at == 0) {
                b->at = monotonicSeconds();
                b->shown.notify_all();
            }
        },
        &bare);
    libvlc_video_set_format_callbacks(
        mp,
        [](void** opaque, char* chroma, unsigned* w, unsigned* h, unsigned* pitches,
           unsigned* lines) -> unsigned {
            std::memcpy(chroma, "BGRA", 4);
            // Rounds up to multiples of 32: 1920x1080 gives a pitch of 7680 bytes and 1088 lines.
            pitches[0] = (*w * 4 + 31) / 32 * 32;
            lines[0] = (*h + 31) / 32 * 32;
            static_cast<Bare*>(*opaque)->buffer.assign(std::size_t(pitches[0]) * lines[0], 0);
            return 1;
        },
        nullptr);
    libvlc_media_t* media = libvlc_media_new_location(instance, uri.c_str());
    libvlc_media_player_set_media(mp, media);
    libvlc_media_release(media);
    const double start = monotonicSeconds();
    libvlc_media_player_play(mp);
    double took = -1;
    {
        std::unique_lock lock(bare.mutex);
        if (bare.shown.wait_for(lock, std::chrono::seconds(20), [&] { return bare.at != 0; })) {
            took = bare.at - start;
        }
    }
    // Ends playback before `bare` is destroyed, since the callbacks hold its address.
    libvlc_media_player_stop(mp);
    libvlc_media_player_release(mp);
    return took;
}

} // namespace aurelune::bench
