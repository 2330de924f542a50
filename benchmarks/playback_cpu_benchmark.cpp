// What playing a 1080p25 file costs: our player window at its default size
// and full screen, and the frame path without a window, side by side with
// cvlc's X11 output, cvlc without any output and, when installed, mpv's X11
// output. The rows run interleaved over several rounds; each figure is the
// median of its rounds. GTK picks its renderer as it does for a user, unless
// GSK_RENDERER is set, with the app's own choice.

#include "BenchmarkSupport.hpp"
#include "player/window/NativeVideoContainer.hpp"
#include "player/window/PlayerWindowStyle.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "platform/HeapReuse.hpp"
#include "platform/RendererChoice.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace aurelune;

namespace {

constexpr double kWarmUp = 2.0;   // seconds of playing before measuring
constexpr double kMeasure = 8.0;  // seconds measured

struct Figures {
    double cpuPerSecond = -1;
    double rssMb = -1;
    std::uint64_t shown = 0;
    std::uint64_t decoded = 0;
    bool counted = false;  // shown and decoded are known
};

double rssMbOf(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return -1;
}

std::string rendererName;

// width 0: no window. atMediaSize: the pictures come at the media's size
// and GTK scales them, as they did before the view told the engine its size.
Figures ours(VlcMediaPlayerFactory& factory, const std::string& uri, int width, int height,
             bool atMediaSize = false) {
    Figures figures;
    auto player = factory.create();
    if (!player->setMedia(uri, {})) {
        return figures;
    }
    std::unique_ptr<Gtk::Window> shown;
    NativeVideoContainer* container = nullptr;
    if (width > 0) {
        // Styled as the app's player window is.
        shown = std::make_unique<Gtk::Window>();
        stylePlayerWindow(*shown);
        shown->set_default_size(width, height);
        container = Gtk::make_managed<NativeVideoContainer>();
        shown->set_child(*container);
        if (width >= 1920) {
            shown->fullscreen();
        }
        shown->present();
        container->attach(player);  // plays once shown with a size
    } else {
        player->play();
    }
    if (!bench::runMainLoopUntil([&] { return player->statistics().displayedPictures > 0; }, 20)) {
        return figures;
    }
    if (atMediaSize) {
        // Once the view has told its settled size: it tells it again only
        // when that changes.
        player->frameSink()->setViewSize({}, 1);
    }
    if (shown && rendererName.empty()) {
        if (GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(shown->gobj()))) {
            rendererName = G_OBJECT_TYPE_NAME(renderer);
        }
    }
    bench::runMainLoopFor(kWarmUp);
    const double cpu0 = bench::processCpuSeconds(), t0 = bench::monotonicSeconds();
    const auto before = player->statistics();
    bench::runMainLoopFor(kMeasure);
    const double cpu = bench::processCpuSeconds() - cpu0, wall = bench::monotonicSeconds() - t0;
    const auto after = player->statistics();
    figures.cpuPerSecond = cpu / wall;
    figures.rssMb = rssMbOf("self");
    figures.shown = after.displayedPictures - before.displayedPictures;
    // libVLC 3.0 counts every decoded picture twice: a file of N pictures
    // played through reads 2N + 1, whatever the codec (H.264, MPEG-4,
    // MPEG-2 and VP8 checked against ffprobe's count of its frames).
    figures.decoded = (after.decodedPictures - before.decodedPictures) / 2;
    figures.counted = true;
    factory.releaseInBackground(player);
    bench::runMainLoopUntil([&] { return factory.waitForReleases(0); }, 20);
    return figures;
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
// program "mpv" runs mpv with its X11 output instead.
std::string runPlayer(const std::string& program, const std::string& file, const std::string& vout,
                      Figures& figures) {
    figures = {};
    const std::string path = "/usr/bin/" + program;
    if (access(path.c_str(), X_OK) != 0) {
        return program + " is not installed";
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
    if (program == "mpv") {
        for (const char* a : {"/usr/bin/mpv", "--really-quiet", "--no-config", "--ao=null",
                              "--hwdec=no", "--geometry=1280x760"}) {
            args.emplace_back(a);
        }
        args.push_back("--vo=" + vout);
        args.push_back("--length=" + runTime);
    } else {
        for (const char* a : {"/usr/bin/cvlc", "--no-video-title-show", "--aout=dummy",
                              "--avcodec-hw=none", "--play-and-exit", "--width=1280",
                              "--height=760"}) {
            args.emplace_back(a);
        }
        args.push_back("--run-time=" + runTime);
        args.push_back("--vout=" + vout);
    }
    args.push_back(file);
    // Its messages tell whether it took the output asked for.
    const std::string log = std::string(home) + "/messages.log";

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
        if (!freopen(log.c_str(), "w", stderr)) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    usleep(useconds_t(kWarmUp * 1e6));
    const double cpu0 = processCpu(pid), t0 = bench::monotonicSeconds();
    usleep(useconds_t(kMeasure * 1e6));
    const double cpu1 = processCpu(pid), t1 = bench::monotonicSeconds();
    figures.rssMb = rssMbOf(std::to_string(pid));
    int status = 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    std::ifstream messages(log);
    const std::string text((std::istreambuf_iterator<char>(messages)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(home);
    if (cpu0 < 0 || cpu1 < 0) {
        return program + " ended early (no display, no codec or no such output?)";
    }
    // Without its output (a missing plugin), cvlc keeps decoding and
    // failing, which costs nothing like showing the pictures.
    if (text.find("video output creation failed") != std::string::npos ||
        text.find("no vout display modules matched") != std::string::npos) {
        return program + " could not open the " + vout + " output";
    }
    figures.cpuPerSecond = (cpu1 - cpu0) / (t1 - t0);
    return {};
}

struct Row {
    std::string name;
    std::function<std::string(Figures&)> run;
    std::vector<Figures> rounds;
    std::string why;
};

Figures medianOf(const std::vector<Figures>& rounds) {
    std::vector<double> cpu, rss, shown, decoded;
    Figures result;
    for (const auto& f : rounds) {
        if (f.cpuPerSecond >= 0) {
            cpu.push_back(f.cpuPerSecond);
            rss.push_back(f.rssMb);
            shown.push_back(double(f.shown));
            decoded.push_back(double(f.decoded));
            result.counted = f.counted;
        }
    }
    if (cpu.empty()) {
        return result;
    }
    result.cpuPerSecond = bench::median(cpu);
    result.rssMb = bench::median(rss);
    result.shown = std::uint64_t(bench::median(shown));
    result.decoded = std::uint64_t(bench::median(decoded));
    return result;
}

// One of our rows, in a process of its own so that its memory is what a user
// who plays one film gets, not what the rows before it left behind.
struct OwnRow {
    const char* name;
    int width;
    int height;
    bool atMediaSize;
};

constexpr OwnRow kOwnRows[] = {
    {"our player window, 1280x760", 1280, 760, false},
    {"our player window, full screen 1920x1080", 1920, 1080, false},
    {"our frame path, no window", 0, 0, false},
    // The default window as before the view told the engine its size.
    {"window 1280x760, pictures at media size", 1280, 760, true},
    // The live preview's tile.
    {"400x225 preview tile, pictures at media size", 400, 225, true},
    {"400x225 preview tile, engine asked tile's size", 400, 225, false},
};

// Plays one of our rows and prints its figures on one line.
int runOwnRow(const OwnRow& row) {
    heap::keepFreedMemoryForReuse();  // as the app does
    const std::string file = bench::fixture("film-1080p.mp4");
    auto instance = VlcInstance::create(bench::engineArguments());
    if (file.empty() || !instance) {
        return 1;
    }
    if (row.width > 0) {
        if (!std::getenv("DISPLAY")) {
            return 1;
        }
        gtk_init();
        Gtk::init_gtkmm_internals();
        // The renderer the app picks for this machine.
        renderer::chooseForThisMachine();
    }
    VlcMediaPlayerFactory factory(instance, 10.0);
    const Figures f = ours(factory, bench::fileUri(file), row.width, row.height, row.atMediaSize);
    if (f.cpuPerSecond < 0) {
        return 1;
    }
    std::printf("%f %f %llu %llu %s\n", f.cpuPerSecond, f.rssMb, static_cast<unsigned long long>(f.shown),
                static_cast<unsigned long long>(f.decoded), rendererName.empty() ? "-" : rendererName.c_str());
    return 0;
}

// Runs one of our rows in a child process and reads its figures.
std::string runOwnRowApart(const char* self, int index, Figures& figures) {
    figures = {};
    const std::string command = std::string(self) + " --row " + std::to_string(index);
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        return "no child process";
    }
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    const int status = pclose(child);
    unsigned long long shown = 0, decoded = 0;
    char renderer[256] = {};
    if (!read || status != 0 ||
        std::sscanf(line, "%lf %lf %llu %llu %255s", &figures.cpuPerSecond, &figures.rssMb, &shown, &decoded,
                    renderer) != 5) {
        figures.cpuPerSecond = -1;
        return "failed";
    }
    figures.shown = shown;
    figures.decoded = decoded;
    figures.counted = true;
    if (std::strcmp(renderer, "-") != 0) {
        rendererName = renderer;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--row") == 0) {
        const int index = std::atoi(argv[2]);
        if (index < 0 || index >= int(std::size(kOwnRows))) {
            return 2;
        }
        return runOwnRow(kOwnRows[index]);
    }
    // Any user: the cvlc child runs as another user and has no X cookie.
    bench::reExecUnderXvfb(argv, {.anyUser = true});
    setenv("NO_AT_BRIDGE", "1", 0);
    const std::string file = bench::fixture("film-1080p.mp4");
    if (file.empty()) {
        std::printf("playback CPU: no film-1080p.mp4 (backend/media.py failed); skipped\n");
        return 0;
    }
    if (!VlcInstance::create(bench::engineArguments())) {
        std::printf("playback CPU: the engine does not start; skipped\n");
        return 0;
    }
    const bool display = std::getenv("DISPLAY") != nullptr;
    const int rounds = std::max(1, std::atoi(std::getenv("AURELUNE_BENCH_ROUNDS") ?: "3"));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<Row> rows;
    auto own = [&](int index) {
        return [&, index](Figures& f) -> std::string {
            if (kOwnRows[index].width > 0 && !display) {
                return "no X display";
            }
            return runOwnRowApart(self.c_str(), index, f);
        };
    };
    for (int i = 0; i < 3; ++i) {
        rows.push_back({kOwnRows[i].name, own(i), {}, {}});
    }
    const std::size_t cvlcX11 = rows.size();
    rows.push_back({"cvlc --vout=x11, 1280x760", [&](Figures& f) {
                        return display ? runPlayer("cvlc", file, "x11", f) : "no X display";
                    }, {}, {}});
    rows.push_back({"cvlc --vout=dummy", [&](Figures& f) { return runPlayer("cvlc", file, "dummy", f); },
                    {}, {}});
    rows.push_back({"mpv --vo=x11, 1280x760", [&](Figures& f) {
                        return display ? runPlayer("mpv", file, "x11", f) : "no X display";
                    }, {}, {}});
    for (int i = 3; i < int(std::size(kOwnRows)); ++i) {
        rows.push_back({kOwnRows[i].name, own(i), {}, {}});
    }
    for (int round = 0; round < rounds; ++round) {
        for (auto& row : rows) {
            Figures f;
            std::string why = row.run(f);
            if (!why.empty()) {
                row.why = why;
            }
            row.rounds.push_back(f);
        }
    }

    std::printf("Playing a 1080p25 file, medians of %d interleaved rounds of %.0f s, "
                "each row in a process of its own (GSK renderer: %s):\n",
                rounds, kMeasure, rendererName.empty() ? "none" : rendererName.c_str());
    std::printf("  %-46s %8s %8s %10s %9s\n", "", "CPU s/s", "RSS MB", "shown/dec", "÷ cvlc x11");
    const Figures reference = medianOf(rows[cvlcX11].rounds);
    for (const auto& row : rows) {
        const Figures f = medianOf(row.rounds);
        if (f.cpuPerSecond < 0) {
            std::printf("  %-46s n/a (%s)\n", row.name.c_str(), row.why.c_str());
            continue;
        }
        std::string counts = f.counted ? std::to_string(f.shown) + "/" + std::to_string(f.decoded)
                                       : std::string("-");
        std::string ratio = reference.cpuPerSecond > 0
                                ? std::to_string(f.cpuPerSecond / reference.cpuPerSecond).substr(0, 4)
                                : std::string("-");
        std::printf("  %-46s %8.3f %8.0f %10s %9s\n", row.name.c_str(), f.cpuPerSecond, f.rssMb,
                    counts.c_str(), ratio.c_str());
    }
    if (reference.rssMb > 0) {
        const Figures window760 = medianOf(rows[0].rounds);
        if (window760.rssMb > 0) {
            std::printf("  RSS of our window / cvlc x11: %.2f\n", window760.rssMb / reference.rssMb);
        }
    }
    return 0;
}
