/*
 * Runs the Python backend as a child process. The constructor writes its configuration, spawns it
 * and runs the main loop until the ready file names a port, the child exits or time runs out. The
 * child's end arrives through that same loop in exitedCb, which sets the flag that both the
 * constructor and stop() watch. Creating and destroying the object therefore both run the loop,
 * and other pending callbacks may fire meanwhile.
 */
#include "support/StandInBackend.hpp"

#include "platform/Json.hpp"
#include "support/MainLoop.hpp"

#include <fstream>
#include <gio/gio.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace aurelune::testing {

namespace {

constexpr double kReadySeconds = 30;
constexpr double kStopSeconds = 5;
constexpr guint kPollMilliseconds = 20;

int readyPort(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    auto port = parsed ? json::integerAt(*parsed, "port") : std::nullopt;
    // Zero means "not ready yet", so a missing or half-written file just leads to another look.
    // Port 65535 is accepted, 65536 gives 0.
    return port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : 0;
}

} // namespace

StandInBackend::StandInBackend(Options options) {
    const int port = options.port;
    // Taken before the child starts. As the first member, m_portLock is destroyed last, after
    // stop() has dealt with the child, so the next run does not get the lock while this one is
    // still shutting down.
    if (port != 0) {
        // Another run's batch test takes well under a minute.
        m_portLock.emplace(port, 90);
    }
    auto script = std::filesystem::path(AURELUNE_SOURCE_DIR) / "backend" / "server.py";
    auto ready = m_folder / "ready.json";
    auto data = m_folder / "data";
    auto config = m_folder / "config.json";
    // Tests steer the stand-in through its test switches.
    std::ofstream(config) << json::Value({{"testSwitches", true},
                                          {"pageToken", kPageToken},
                                          {"answerLocalhost", options.answerLocalhost}})
                                 .dump();
    std::string parent = std::to_string(getpid());
    std::string listen = std::to_string(port);
    const char* argv[] = {
        "python3",    "-B",           "-s",           script.c_str(), "--port",
        listen.c_str(), "--parent-pid", parent.c_str(), "--ready-file", ready.c_str(),
        "--data-dir", data.c_str(),   "--config",     config.c_str(), nullptr};
    GError* error = nullptr;
    m_process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    if (!m_process) {
        std::string text = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot start the stand-in backend: " + text);
    }
    // The callback gets its own heap-held reference to the flag, so it can still write to it if it
    // arrives after this object is gone.
    g_subprocess_wait_async(m_process, nullptr, exitedCb, new std::shared_ptr<bool>(m_exited));
    // The ready file gives no signal of its own: look at it every few
    // milliseconds, which also wakes the loop for the check.
    guint poll = g_timeout_add(
        kPollMilliseconds, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Watching the exit flag as well ends the wait at once when the child dies early, instead of
    // after the full 30 seconds.
    runUntil(
        [&] {
            m_port = readyPort(ready);
            return m_port != 0 || *m_exited;
        },
        kReadySeconds);
    g_source_remove(poll);
    if (m_port == 0) {
        // The destructor will not run after a throw from here, so the child has to be ended by
        // hand.
        stop();
        throw std::runtime_error(port == 0 ? std::string("the stand-in backend did not become ready")
                                           : "the stand-in backend could not listen on port " +
                                                 listen + " (is it taken?)");
    }
}

StandInBackend::~StandInBackend() {
    stop();
}

void StandInBackend::stop() {
    if (!m_process) {
        return;
    }
    // A child already known to have ended gets no signal, and the wait below then has nothing left
    // to wait for.
    if (!*m_exited) {
        g_subprocess_send_signal(m_process, SIGTERM);
    }
    // SIGTERM gets 5 seconds to work, then the child is killed and given 5 more to be reported, so
    // stopping waits about 10 seconds at worst.
    if (!runUntil([&] { return *m_exited; }, kStopSeconds)) {
        g_subprocess_force_exit(m_process);
        runUntil([&] { return *m_exited; }, kStopSeconds);
    }
    g_clear_object(&m_process);
}

void StandInBackend::exitedCb(GObject* process, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the reference allocated for the wait, so it is freed on return.
    std::unique_ptr<std::shared_ptr<bool>> exited(static_cast<std::shared_ptr<bool>*>(data));
    g_subprocess_wait_finish(G_SUBPROCESS(process), result, nullptr);
    **exited = true;
}

std::string StandInBackend::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace aurelune::testing
