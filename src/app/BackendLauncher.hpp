#pragma once
// Starts the local backend and waits until it answers: the backend picks its
// port, reports it in a ready file, and is ready once its status endpoint
// answers. Failures end in one user-visible state, chosen by the caller.

#include "app/BackendProcess.hpp"
#include "platform/Bundle.hpp"
#include "platform/Clock.hpp"
#include "platform/Task.hpp"
#include "platform/WorkerThreadHttp.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

struct BackendLocations {
    std::filesystem::path applicationFolder;  // <application support>/Aurelune
    std::filesystem::path dataFolder;         // applicationFolder/Library
    std::filesystem::path interpreterHome;    // Resources/Python/x86_64
    std::filesystem::path executable;         // Contents/Helpers/AurelunePython-x86_64
    std::filesystem::path script;             // Resources/Backend/server.py
    std::filesystem::path workingDirectory;   // Resources/Backend
    std::filesystem::path configFile;         // applicationFolder/provider-config.json

    static BackendLocations make(const std::filesystem::path& bundleContents,
                                 const std::filesystem::path& resources,
                                 const std::filesystem::path& applicationSupport);
    // The locations of the bundle's backend under the user's data folder;
    // nothing without a bundle or its resources.
    static std::optional<BackendLocations> forBundle(const std::optional<Bundle>& bundle);
};

// The port of a ready file's text: a JSON object whose values are all
// integers, with "port" in 1...65535. Anything else is not ready yet.
std::optional<int> readyFilePort(const std::string& text);

// The exact command line and environment the backend is started with.
BackendCommand backendCommand(const BackendLocations& locations,
                              const std::filesystem::path& readyFile, int parentPid);

// A backend process just started, before anything waited for it.
struct BackendSpawn {
    std::shared_ptr<BackendProcess> process;  // null when it could not start
    std::filesystem::path readyFile;          // empty when no name was chosen
};

// The first step of a launch: resolves the locations (which may fail with
// nullopt), creates the folders, names a new ready file and starts the
// process. Reports why nothing started as a debug event.
BackendSpawn spawnBackend(const std::function<std::optional<BackendLocations>()>& resolveLocations);

struct BackendLaunchSettings {
    int maxAttempts = 100;
    double pauseSeconds = 0.2;
    double probeTimeoutSeconds = 2.0;
};

class BackendLauncher {
public:
    struct Callbacks {
        // The process was launched (before the wait).
        std::function<void(std::shared_ptr<BackendProcess>)> launched;
        // A valid port was read; set before the status probe.
        std::function<void(const std::string& origin)> originChanged;
    };

    enum class Outcome { Ready, Failed };

    BackendLauncher(Clock& clock, Callbacks callbacks, BackendLaunchSettings settings = {});

    // Spawns the backend (spawnBackend) and waits until it is ready.
    Task<Outcome> run(const std::function<std::optional<BackendLocations>()>& resolveLocations);
    // Waits for a backend that was spawned earlier, as if run had spawned it.
    Task<Outcome> run(BackendSpawn spawned);

    // Whether the status endpoint of origin answers as a ready backend does.
    Task<bool> isBackendReady(std::string origin);

    // The ready file of the last launch (empty before one was named).
    const std::filesystem::path& readyFile() const { return m_readyFile; }

private:
    // One attempt: a valid port in the ready file (the origin is set), and
    // the status probe answers ready.
    Task<bool> readyFileAnswers();

    Clock& m_clock;
    // The status probe does not wait for the main loop, which is busy for
    // long stretches while the app starts: the page is asked for as soon as
    // the backend answers.
    WorkerThreadHttp m_http;
    Callbacks m_callbacks;
    BackendLaunchSettings m_settings;
    std::filesystem::path m_readyFile;
};

void removeReadyFile(const std::filesystem::path& file);

} // namespace aurelune
