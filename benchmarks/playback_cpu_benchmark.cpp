// CPU seconds per second of playing a 1080p25 file through the frame path,
// in a window (under Xvfb) and without one, side by side with cvlc playing
// the same file in its own window and with no video output at all.

#include "BenchmarkSupport.hpp"
#include "player/window/NativeVideoContainer.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace aurelune;

namespace {

constexpr double kWarmUp = 2.0;   // seconds of playing before measuring
constexpr double kMeasure = 8.0;  // seconds measured

double oursCpuPerSecond(VlcMediaPlayerFactory& factory, const std::string& uri, bool window) {
    auto player = factory.create();
    if (!player->setMedia(uri, {})) {
        return -1;
    }
    std::unique_ptr<Gtk::Window> shown;
    NativeVideoContainer* container = nullptr;
    if (window) {
        shown = std::make_unique<Gtk::Window>();
        shown->set_default_size(1280, 720);
        container = Gtk::make_managed<NativeVideoContainer>();
        shown->set_child(*container);
        shown->present();
        container->attach(player);  // plays once shown with a size
    } else {
        player->play();
    }
    if (!bench::runMainLoopUntil([&] { return player->statistics().displayedPictures > 0; }, 20)) {
        return -1;
    }
    bench::runMainLoopFor(kWarmUp);
    const double cpu0 = bench::processCpuSeconds(), t0 = bench::monotonicSeconds();
    const auto pictures0 = player->statistics().displayedPictures;
    bench::runMainLoopFor(kMeasure);
    const double cpu = bench::processCpuSeconds() - cpu0, wall = bench::monotonicSeconds() - t0;
    const auto pictures = player->statistics().displayedPictures - pictures0;
    std::printf("    (%s: %.1f pictures per second)\n", window ? "window" : "no window",
                double(pictures) / wall);
    factory.releaseInBackground(player);
    bench::runMainLoopUntil([&] { return factory.waitForReleases(0); }, 20);
    return cpu / wall;
}

double processCpu(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) {
        fields >> skip;  // fields 3 to 13
    }
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// cvlc refuses to run as root: as root it runs as "nobody" through setpriv,
// which replaces itself with cvlc, so the child's own figures are cvlc's.
std::string runCvlc(const std::string& file, const std::string& vout, double& cpuPerSecond) {
    cpuPerSecond = -1;
    if (access("/usr/bin/cvlc", X_OK) != 0) {
        return "cvlc is not installed (Debian package vlc-bin)";
    }
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) {
        return "cvlc refuses root and setpriv is missing";
    }
    // The nobody user can read the file only if every folder above it lets it.
    for (auto p = std::filesystem::path(file); p.has_relative_path(); p = p.parent_path()) {
        if (root && access(p.c_str(), R_OK) == 0 &&
            (std::filesystem::status(p).permissions() & std::filesystem::perms::others_read) ==
                std::filesystem::perms::none) {
            return "the file is not readable by the nobody user: " + p.string();
        }
        if (p == p.parent_path()) {
            break;
        }
    }
    char home[] = "/tmp/aurelune-bench-XXXXXX";
    if (!mkdtemp(home)) {
        return "no temporary folder";
    }
    chmod(home, 0777);
    std::vector<std::string> args;
    if (root) {
        args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    }
    const std::string runTime = std::to_string(int(kWarmUp + kMeasure + 2));
    for (const char* a : {"/usr/bin/cvlc", "--quiet", "--no-video-title-show", "--aout=dummy",
                          "--avcodec-hw=none", "--play-and-exit"}) {
        args.emplace_back(a);
    }
    args.push_back("--run-time=" + runTime);
    if (!vout.empty()) {
        args.push_back("--vout=" + vout);
    }
    args.push_back(file);

    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", home, 1);
        setenv("XDG_CACHE_HOME", home, 1);
        setenv("XDG_DATA_HOME", home, 1);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stderr)) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    usleep(useconds_t(kWarmUp * 1e6));
    const double cpu0 = processCpu(pid), t0 = bench::monotonicSeconds();
    usleep(useconds_t(kMeasure * 1e6));
    const double cpu1 = processCpu(pid), t1 = bench::monotonicSeconds();
    int status = 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(home);
    if (cpu0 < 0 || cpu1 < 0) {
        return "cvlc ended early (no display or no codec?)";
    }
    cpuPerSecond = (cpu1 - cpu0) / (t1 - t0);
    return {};
}

void reExecUnderXvfb(char** argv) {
    if (std::getenv("DISPLAY") || std::getenv("AURELUNE_BENCH_XVFB")) {
        return;
    }
    setenv("AURELUNE_BENCH_XVFB", "1", 1);
    // -ac: the cvlc child runs as another user and has no X cookie.
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                            const_cast<char*>("-s"), const_cast<char*>("-ac -screen 0 1920x1080x24")};
    for (char** a = argv; *a; ++a) {
        args.push_back(*a);
    }
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // No Xvfb: carry on; the window figures are skipped.
}

} // namespace

int main(int, char** argv) {
    reExecUnderXvfb(argv);
    setenv("GSK_RENDERER", "cairo", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    const std::string file = bench::fixture("film-1080p.mp4");
    if (file.empty()) {
        std::printf("playback CPU: no film-1080p.mp4 (backend/media.py failed); skipped\n");
        return 0;
    }
    auto instance = VlcInstance::create(bench::engineArguments());
    if (!instance) {
        std::printf("playback CPU: the engine does not start; skipped\n");
        return 0;
    }
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (display) {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
    std::printf("CPU seconds per second of playing a 1080p25 file (%.0f s measured):\n", kMeasure);
    double oursWindow = -1, oursBare = -1;
    {
        VlcMediaPlayerFactory factory(instance, 10.0);
        if (display) {
            oursWindow = oursCpuPerSecond(factory, bench::fileUri(file), true);
        }
        oursBare = oursCpuPerSecond(factory, bench::fileUri(file), false);
    }
    double cvlcWindow = -1, cvlcNone = -1;
    std::string whyWindow = display ? runCvlc(file, "", cvlcWindow) : "no X display";
    std::string whyNone = runCvlc(file, "dummy", cvlcNone);

    auto line = [](const std::string& what, double v, const std::string& why) {
        if (v >= 0) {
            std::printf("  %-44s %.3f\n", what.c_str(), v);
        } else {
            std::printf("  %-44s n/a (%s)\n", what.c_str(), why.c_str());
        }
    };
    line(std::string("frame path, in a window (GSK renderer ") + std::getenv("GSK_RENDERER") + "):",
         oursWindow, "no X display");
    line("frame path, no window:", oursBare, "failed");
    line("cvlc, its own window:", cvlcWindow, whyWindow);
    line("cvlc, no video output (--vout=dummy):", cvlcNone, whyNone);
    if (oursWindow >= 0 && cvlcWindow > 0) {
        std::printf("  ratio window / cvlc window: %.2f\n", oursWindow / cvlcWindow);
    }
    if (oursBare >= 0 && cvlcWindow > 0) {
        std::printf("  ratio no window / cvlc window: %.2f\n", oursBare / cvlcWindow);
    }
    if (oursBare >= 0 && cvlcNone > 0) {
        std::printf("  ratio no window / cvlc without output: %.2f\n", oursBare / cvlcNone);
    }
    return 0;
}
