#pragma once
// What the benchmarks share: the media they play, the engine arguments, and
// small measuring helpers.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace aurelune::bench {

// The engine arguments of the app's tests, used on both sides of a comparison.
std::vector<std::string> engineArguments();

// The stand-in backend's fixture of that name (made by backend/media.py in
// $AURELUNE_MEDIA_CACHE or the build's media-cache); empty when it cannot be made.
std::string fixture(const std::string& name);
std::string fileUri(const std::string& path);

double median(std::vector<double> values);
double monotonicSeconds();
// User plus system CPU seconds of this process so far.
double processCpuSeconds();

// Without a display, runs this program again under an Xvfb of its own
// (1920×1080) and does not return; with one, or without xvfb-run, returns.
struct Xvfb {
    bool sessionBus = false;  // a D-Bus session of its own: WebKit's web process needs one
    bool anyUser = false;     // lets in clients of other users (a child run as another user)
};
void reExecUnderXvfb(char** argv, Xvfb options);

// Runs the default main context until the condition holds or the time is up;
// wakes every millisecond to look.
bool runMainLoopUntil(const std::function<bool()>& condition, double seconds);
// Runs it for a while, waking only for its own events (for CPU figures).
void runMainLoopFor(double seconds);

// The stand-in backend, started with the arguments and environment the app
// gives it; `folder` holds its ready file, data and configuration. It is
// ended (SIGTERM, then waited for) when this goes.
class StandInBackend {
public:
    explicit StandInBackend(const std::string& folder);
    ~StandInBackend();
    StandInBackend(const StandInBackend&) = delete;
    StandInBackend& operator=(const StandInBackend&) = delete;

    bool started() const { return m_process != nullptr; }
    // The port in its ready file, 0 until the file is there.
    int port() const;

private:
    std::string m_readyFile;
    GSubprocess* m_process = nullptr;
};

} // namespace aurelune::bench
