/*
 * Makes the media files that tests play, on first use, and keeps them in a cache folder for later
 * runs. Each maker returns early when its result exists; otherwise it runs ffmpeg or the backend's
 * Python script and throws if that fails. The ffmpeg results are written under a name holding the
 * process id and then renamed, so that test processes running side by side don't see a
 * half-written file.
 */
#include "support/MediaFixtures.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace aurelune::testing {

namespace {

namespace fs = std::filesystem;

// Runs a program without a shell; returns its standard output.
std::string run(const std::vector<std::string>& argv) {
    // The pointers refer to the strings in argv, which outlive the call; GLib needs the null at
    // the end.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    char* out = nullptr;
    char* err = nullptr;
    int status = 0;
    GError* error = nullptr;
    bool spawned = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &out, &err, &status, &error);
    // Both outputs are copied and freed before the checks, so that the throws below leak neither.
    std::string output = out ? out : "";
    std::string errors = err ? err : "";
    g_free(out);
    g_free(err);
    if (!spawned) {
        std::string message = error ? error->message : "spawn failed";
        g_clear_error(&error);
        throw std::runtime_error(argv[0] + ": " + message);
    }
    if (!g_spawn_check_wait_status(status, nullptr)) {
        throw std::runtime_error(argv[0] + " failed: " + errors);
    }
    return output;
}

// Makes `target` with ffmpeg writing to a temporary name beside it.
void makeWithFfmpeg(const fs::path& target, std::vector<std::string> arguments,
                    const std::string& format) {
    if (fs::exists(target)) {
        return;
    }
    fs::create_directories(target.parent_path());
    // The partial file is in the target's own folder, which makes the rename a single step. An
    // interrupted run leaves a partial file behind and no target.
    fs::path partial = target;
    partial += ".part-" + std::to_string(::getpid());
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The format is named because the partial file's ending, such as ".part-123", tells ffmpeg
    // nothing.
    argv.insert(argv.end(), {"-f", format, partial.string()});
    run(argv);
    fs::rename(partial, target);
}

// At 25 frames a second, a keyframe interval of 25 gives one keyframe each second, and a scene
// threshold of 0 stops x264 from adding others at scene cuts.
const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                     "yuv420p", "-g", "25", "-sc_threshold", "0"};
const std::vector<std::string> kAac{"-c:a", "aac", "-b:a", "64k", "-ar", "48000"};

std::vector<std::string> clipArguments(double seconds) {
    auto d = std::to_string(seconds);
    std::vector<std::string> a{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=" + d,
                               "-f", "lavfi", "-i", "sine=f=440:r=48000:d=" + d,
                               "-map", "0:v", "-map", "1:a"};
    a.insert(a.end(), kH264.begin(), kH264.end());
    a.insert(a.end(), kAac.begin(), kAac.end());
    return a;
}

} // namespace

fs::path MediaFixtures::cacheFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* cache = std::getenv("AURELUNE_MEDIA_CACHE"); cache && *cache) {
        return cache;
    }
    return fs::path(AURELUNE_BINARY_DIR) / "media-cache";
}

fs::path MediaFixtures::backend(const std::string& name) {
    fs::path folder = cacheFolder() / "backend";
    fs::path target = folder / name;
    if (fs::exists(target)) {
        return target;
    }
    fs::path script = fs::path(AURELUNE_SOURCE_DIR) / "backend" / "media.py";
    run({"python3", script.string(), "--out", folder.string(), name});
    // The script can succeed without making this file, so the file itself is checked.
    if (!fs::exists(target)) {
        throw std::runtime_error("backend/media.py made no " + name);
    }
    return target;
}

fs::path MediaFixtures::shortClip() {
    fs::path target = cacheFolder() / "player" / "clip-2s.mp4";
    makeWithFfmpeg(target, clipArguments(2.0), "mp4");
    return target;
}

fs::path MediaFixtures::silentClip() {
    fs::path target = cacheFolder() / "player" / "clip-30s-silent.mp4";
    // The test picture is the sole input and the sole stream mapped, so the file has no audio
    // track at all, not a quiet one.
    std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=30",
                                       "-map", "0:v"};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    makeWithFfmpeg(target, arguments, "mp4");
    return target;
}

fs::path MediaFixtures::longClip() {
    fs::path target = cacheFolder() / "player" / "clip-400s.mp4";
    auto arguments = clipArguments(400.0);
    // The index first, so the engine knows the length before reading on.
    arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    makeWithFfmpeg(target, arguments, "mp4");
    return target;
}

fs::path MediaFixtures::rowNumbered() {
    fs::path target = cacheFolder() / "player" / "rows-640x360.mp4";
    // Each row carries its own number in binary in the left 144 pixels: nine blocks 16 pixels
    // wide, lowest bit first, white for 1 and black for 0. Row 5 has blocks 0 and 2 white and the
    // rest black. Nine bits reach 511, enough for 360 rows. The remainder is mid-grey, and a
    // quantizer of 0 makes x264 encode without loss.
    makeWithFfmpeg(target,
                   {"-f", "lavfi", "-i",
                    "nullsrc=s=640x360:r=25:d=2,format=gray,"
                    "geq=lum='if(lt(X\\,144)\\,255*mod(floor(Y/pow(2\\,floor(X/16)))\\,2)"
                    "\\,128)'",
                    "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                    "-g", "25"},
                   "mp4");
    return target;
}

fs::path MediaFixtures::subtitledSmall() {
    fs::path target = cacheFolder() / "player" / "subtitled-320x180-lines.mkv";
    if (fs::exists(target)) {
        return target;
    }
    fs::create_directories(target.parent_path());
    fs::path subtitles = target;
    subtitles += ".srt-" + std::to_string(::getpid());
    {
        // A line a second: a track chosen while playing shows the next one.
        std::ofstream out(subtitles);
        // Cues are numbered from 1 and last one second each; single digits get a leading zero. For
        // second 9 this writes cue 10, from 00:00:09,000 to 00:00:10,000.
        for (int second = 0; second < 20; ++second) {
            out << second + 1 << "\n00:00:" << (second < 10 ? "0" : "") << second << ",000 --> 00:00:"
                << (second + 1 < 10 ? "0" : "") << second + 1 << ",000\nHHHH\n\n";
        }
    }
    // The subtitle stream was closed at the end of its block, so ffmpeg reads a complete file.
    std::vector<std::string> arguments{"-f", "lavfi", "-i", "color=c=0x102030:s=320x180:r=25:d=20",
                                       "-i", subtitles.string(), "-map", "0:v", "-map", "1:s"};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.insert(arguments.end(), {"-c:s", "srt"});
    makeWithFfmpeg(target, arguments, "matroska");
    fs::remove(subtitles);
    return target;
}

fs::path MediaFixtures::liveHls() {
    fs::path folder = cacheFolder() / "player" / "live-hls";
    // The playlist stands for the whole folder, because the folder gets its final name only after
    // everything in it is written.
    if (fs::exists(folder / "live.m3u8")) {
        return folder;
    }
    // Made in a folder of this process, then renamed into place whole.
    fs::path partial = folder;
    partial += ".part-" + std::to_string(::getpid());
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(partial);
    fs::create_directories(partial);
    // Six 1-second segments; the playlist is then rewritten without its end
    // mark, so the engine takes it for a live stream that never ends.
    auto arguments = clipArguments(6.0);
    // One-second segments can be cut exactly because clipArguments puts a keyframe at each second.
    // A list size of 0 keeps all the segments in the playlist.
    arguments.insert(arguments.end(), {"-hls_time", "1", "-hls_list_size", "0",
                                       "-hls_segment_filename",
                                       (partial / "segment%d.ts").string()});
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"-f", "hls", (partial / "vod.m3u8").string()});
    run(argv);

    std::ifstream in(partial / "vod.m3u8");
    std::ostringstream live;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 tests for a prefix. The playlist type goes too, since a type of
        // VOD would also mark the stream as finished.
        if (line.rfind("#EXT-X-ENDLIST", 0) == 0 || line.rfind("#EXT-X-PLAYLIST-TYPE", 0) == 0) {
            continue;
        }
        live << line << '\n';
    }
    in.close();
    fs::remove(partial / "vod.m3u8");
    // The temporary stream closes at the end of this statement, before the folder is renamed.
    std::ofstream(partial / "live.m3u8") << live.str();

    std::error_code raced;
    // Renaming onto a folder that has files in it fails, which is how the loser of a race finds
    // out; it then returns the winner's folder.
    fs::rename(partial, folder, raced);
    if (raced) {
        fs::remove_all(partial);  // another process was first
    }
    return folder;
}

std::string MediaFixtures::fileUri(const fs::path& path) {
    char* uri = g_filename_to_uri(fs::absolute(path).c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

} // namespace aurelune::testing
