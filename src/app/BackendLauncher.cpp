/*
 * Starts the backend child process and polls it until its status endpoint answers. spawnBackend
 * resolves the paths, creates the folders and starts the process with a ready file name of its
 * own. The waiting run then alternates attempts and pauses: an attempt reads the port from that
 * file, hands the origin to the callback and probes the endpoint over HTTP. The wait ends in
 * Ready, or in Failed once the process has exited or the attempts are used; either way the ready
 * file is removed, and a failed wait also terminates the process.
 */
#include "app/BackendLauncher.hpp"

#include "app/DebugEvents.hpp"
#include "app/ReadyFileWatch.hpp"
#include "platform/BoundedFile.hpp"
#include "platform/Json.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace aurelune {

namespace fs = std::filesystem;

// Only composes paths; nothing is looked up or created on disk here.
BackendLocations BackendLocations::make(const fs::path& bundleContents, const fs::path& resources,
                                        const fs::path& applicationSupport) {
    BackendLocations l;
    l.applicationFolder = applicationSupport / "Aurelune";
    l.dataFolder = l.applicationFolder / "Library";
    l.interpreterHome = resources / "Python/x86_64";
    l.executable = bundleContents / "Helpers/AurelunePython-x86_64";
    l.script = resources / "Backend/server.py";
    l.workingDirectory = resources / "Backend";
    l.configFile = l.applicationFolder / "provider-config.json";
    return l;
}

std::optional<BackendLocations> BackendLocations::forBundle(const std::optional<Bundle>& bundle) {
    if (!bundle) {
        return std::nullopt;
    }
    auto resources = bundle->resources();
    if (!resources) {
        return std::nullopt;
    }
    // With a user data folder of /home/u/.local/share, the data folder becomes
    // /home/u/.local/share/Aurelune/Library.
    return make(bundle->contents(), *resources, fs::path(g_get_user_data_dir()));
}

std::optional<int> readyFilePort(const std::string& text) {
    // A file caught half written does not parse, so it counts as not ready and a later attempt
    // reads it again.
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object() || parsed->empty()) {
        return std::nullopt;
    }
    // One value of another type rejects the whole file: {"port": 8123, "pid": 42} gives 8123,
    // while {"port": 8123, "host": "x"} gives nothing.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (!json::integerAt(*parsed, it.key())) {
            return std::nullopt;
        }
    }
    auto port = json::integerAt(*parsed, "port");
    // The range is checked before the narrowing to int. 0 is refused too: it is the value passed
    // on the command line, not a port to connect to.
    if (!port || *port < 1 || *port > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(*port);
}

BackendCommand backendCommand(const BackendLocations& l, const fs::path& readyFile,
                              int parentPid) {
    BackendCommand command;
    command.executable = l.executable.string();
    // Port 0 leaves the choice of port to the backend, so the ready file is the only way its
    // number comes back. The first two switches match the two PYTHON variables set to 1 below.
    command.arguments = {"-B",
                         "-s",
                         l.script.string(),
                         "--port",
                         "0",
                         "--parent-pid",
                         std::to_string(parentPid),
                         "--ready-file",
                         readyFile.string(),
                         "--data-dir",
                         l.dataFolder.string(),
                         "--config",
                         l.configFile.string()};
    command.workingDirectory = l.workingDirectory.string();
    // This replaces the app's environment instead of adding to it: a variable the backend needs
    // has to be listed here.
    command.environment = {"PATH=/usr/bin:/bin", "PYTHONHOME=" + l.interpreterHome.string(),
                           "PYTHONNOUSERSITE=1", "PYTHONDONTWRITEBYTECODE=1",
                           "LANG=fr_FR.UTF-8"};
    return command;
}

void removeReadyFile(const fs::path& file) {
    std::error_code ignored;
    // A missing file is a normal case, since the backend may end before writing it; errors are
    // dropped so that clean-up cannot throw.
    fs::remove(file, ignored);
}

namespace {

// The status reply is a few small objects.
constexpr std::size_t kStatusReplyLimit = 64 * 1024;

// Creates every missing folder of path with mode 0700; existing ones stay.
bool createPrivateFolders(const fs::path& path) {
    return g_mkdir_with_parents(path.c_str(), 0700) == 0;
}

bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    // The access test alone would also pass for a folder, which carries the same permission bit.
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A random name for each launch keeps a file left by an earlier backend from being read as this
// one's port.
std::string newReadyFileName() {
    char* uuid = g_uuid_string_random();
    std::string text(uuid);
    g_free(uuid);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "backend-" + text + ".json";
}

// The backend writes a few dozen bytes. Whatever else sits at the name (a
// FIFO, a link to a device, a huge file) is "not ready yet" for this attempt.
constexpr std::size_t kReadyFileLimit = 64 * 1024;

std::optional<std::string> readReadyFile(const fs::path& path) {
    auto read = readBoundedFile(path, kReadyFileLimit, FinalLink::Refuse);
    if (read.status != BoundedRead::Status::Read) {
        return std::nullopt;
    }
    return std::move(read.text);
}

} // namespace

BackendSpawn spawnBackend(
    const std::function<std::optional<BackendLocations>()>& resolveLocations) {
    auto locations = resolveLocations();
    if (!locations) {
        debugEvent("backend-not-started", "no bundle resources");
        return {};
    }
    // Creating the data folder also creates its parent, the application folder, where the ready
    // file is to be written.
    if (!createPrivateFolders(locations->dataFolder)) {
        debugEvent("backend-not-started", "cannot create " + locations->dataFolder.string());
        return {};
    }
    if (!isExecutableFile(locations->executable)) {
        debugEvent("backend-not-started", "not executable: " + locations->executable.string());
        return {};
    }

    BackendSpawn spawned;
    spawned.readyFile = locations->applicationFolder / newReadyFileName();
    std::string launchError;
    // The process id passed is this app's own, as the parent the backend is told about.
    spawned.process = BackendProcess::launch(
        backendCommand(*locations, spawned.readyFile, static_cast<int>(::getpid())), launchError);
    if (!spawned.process) {
        debugEvent("backend-not-started", launchError);
        removeReadyFile(spawned.readyFile);
        // The process is null here but the file name stays set; run turns the null process into
        // Failed.
        return spawned;
    }
    debugEvent("backend-launched", std::to_string(spawned.process->pid()));
    return spawned;
}

BackendLauncher::BackendLauncher(Clock& clock, Callbacks callbacks,
                                 BackendLaunchSettings settings)
    : m_clock(clock), m_http(clock), m_callbacks(std::move(callbacks)), m_settings(settings) {}

Task<BackendLauncher::Outcome>
BackendLauncher::run(const std::function<std::optional<BackendLocations>()>& resolveLocations) {
    // Not a coroutine itself: the process is started during this call, and resolveLocations is not
    // needed once the task is returned.
    return run(spawnBackend(resolveLocations));
}

// Takes the spawn by value, because the coroutine still needs it after it has been suspended.
Task<BackendLauncher::Outcome> BackendLauncher::run(BackendSpawn spawned) {
    m_readyFile = spawned.readyFile;
    auto process = std::move(spawned.process);
    if (!process) {
        co_return Outcome::Failed;
    }
    // Watched before the first attempt reads the file: a file that is there
    // already is read by that attempt, a later one is noticed.
    ReadyFileWatch watch(m_readyFile);
    if (m_callbacks.launched) {
        m_callbacks.launched(process);
    }

    bool exited = false;
    // With the default settings, 100 attempts with 0.2 s pauses give about 20 s of pauses, plus
    // the time the probes take. Extra attempts made within a pause are not counted.
    for (int attempt = 0; !exited; ++attempt) {
        if (co_await readyFileAnswers()) {
            removeReadyFile(m_readyFile);
            co_return Outcome::Ready;
        }
        // Tested after the attempt, so a dead process ends the wait at once instead of using up
        // the remaining attempts.
        if (!process->isRunning()) {
            break;
        }
        // The pause keeps its length, but a ready file that appears during
        // it is tried at once, in an extra attempt, rather than up to a
        // whole pause later.
        const double end = m_clock.uptime() + m_settings.pauseSeconds;
        // The end is fixed, so an extra attempt uses up part of the pause: a file noticed at 0.05
        // s and a probe of 0.03 s leave 0.12 s. A probe that runs past the end leaves nothing, and
        // the loop stops.
        for (double left = m_settings.pauseSeconds; left > 0; left = end - m_clock.uptime()) {
            if (!co_await watch.pause(m_clock, left)) {
                break;
            }
            if (co_await readyFileAnswers()) {
                removeReadyFile(m_readyFile);
                co_return Outcome::Ready;
            }
            if (!process->isRunning()) {
                exited = true;
                break;
            }
        }
        // Checked after the pause, so the last attempt is also followed by a full pause in which a
        // new ready file can still succeed.
        if (attempt + 1 >= m_settings.maxAttempts) {
            break;
        }
    }
    // The reason is read before terminate, which could otherwise make a backend that ran out of
    // attempts look as if it had exited.
    debugEvent("backend-not-ready", process->isRunning() ? "attempts used" : "exited");
    process->terminate();
    removeReadyFile(m_readyFile);
    co_return Outcome::Failed;
}

Task<bool> BackendLauncher::readyFileAnswers() {
    auto text = readReadyFile(m_readyFile);
    auto port = text ? readyFilePort(*text) : std::nullopt;
    if (!port) {
        co_return false;
    }
    auto origin = "http://127.0.0.1:" + std::to_string(*port);
    if (m_callbacks.originChanged) {
        // Called on each attempt that reads a valid port, so the same origin can be reported
        // several times while the probe still fails.
        m_callbacks.originChanged(origin);
    }
    co_return co_await isBackendReady(origin);
}

// The origin is a copy, so it stays valid while the request is pending.
Task<bool> BackendLauncher::isBackendReady(std::string origin) {
    HttpRequest request;
    request.url = origin + "/api/status";
    request.timeoutSeconds = m_settings.probeTimeoutSeconds;
    request.maxBodyBytes = kStatusReplyLimit;
    auto response = co_await m_http.send(std::move(request));
    if (!response.answered() || response.status != 200) {
        co_return false;
    }
    auto body = json::parse(response.body);
    // A 200 reply alone is not enough: a body that is not an object, or lacks either key, counts
    // as not ready.
    co_return body && body->is_object() && body->contains("profiles") && body->contains("counts");
}

} // namespace aurelune
