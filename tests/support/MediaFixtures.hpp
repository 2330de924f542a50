#pragma once
// Media files for the player tests, made by ffmpeg once and kept between runs
// in $AURELUNE_MEDIA_CACHE (else media-cache in the build folder). Several
// test processes may ask at once: files are written aside and renamed.

#include <filesystem>
#include <string>

namespace aurelune::testing {

class MediaFixtures {
public:
    // The shared fixtures of the stand-in backend (backend/media.py):
    // "film.mp4", "download.mkv" (two audio tracks of the same name and a
    // subtitle track), "live.ts", "bands-16x9.mp4" (640×360: red, green and
    // blue thirds), "film-1080p.mp4". Throws when it cannot be made.
    static std::filesystem::path backend(const std::string& name);

    // A 2-second 320×180 clip with sound, for playing to the end.
    static std::filesystem::path shortClip();
    // A 30-second 320×180 clip without any sound track.
    static std::filesystem::path silentClip();
    // A 400-second 320×180 clip with sound, for seeks far into a film.
    static std::filesystem::path longClip();

    // A 2-second 640×360 clip (decoded in padded 16-row blocks) whose every
    // row carries its own number: bit b of row y is block b (16 pixels from
    // x = 16 b) white, for b = 0…8; the rest of the row is mid-grey. Encoded
    // losslessly, so a row read back decodes exactly.
    static std::filesystem::path rowNumbered();
    static constexpr unsigned kRowNumberBits = 9;
    static constexpr unsigned kRowNumberBlock = 16;

    // A 20-second 320×180 dark clip in Matroska with a subtitle track that
    // shows "HHHH" throughout, a new line each second.
    static std::filesystem::path subtitledSmall();

    // A folder holding "live.m3u8", a live playlist (no end mark) of short
    // segments, for serving over HTTP.
    static std::filesystem::path liveHls();

    static std::filesystem::path cacheFolder();
    static std::string fileUri(const std::filesystem::path& path);
};

} // namespace aurelune::testing
