/*
 * Starts a child process through GSubprocess and tells whether it has exited. Two sources are
 * combined: an asynchronous wait sets a shared flag once the main loop runs its callback, and
 * until then isRunning asks the kernel. Destroying the object only drops its reference and sends
 * no signal, so a caller that wants the process ended calls terminate, then waitForExit if it must
 * know the outcome.
 */
#include "app/BackendProcess.hpp"

#include <gio/gio.h>

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace aurelune {

namespace {
struct ExitWatch {
    std::shared_ptr<bool> exited;
};

void exitedCb(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ExitWatch> watch(static_cast<ExitWatch*>(data));
    // The result is not examined: a wait that finishes with an error also marks the process as
    // exited.
    g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    *watch->exited = true;
}

// The pointers borrow from the strings, which must stay alive and unchanged while the array is
// used. The closing null marks the end for GLib.
std::vector<const char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<const char*> out;
    out.reserve(strings.size() + 1);
    for (const auto& s : strings) {
        out.push_back(s.c_str());
    }
    out.push_back(nullptr);
    return out;
}
} // namespace

std::shared_ptr<BackendProcess> BackendProcess::launch(const BackendCommand& command,
                                                       std::string& error) {
    // Standard input is left as the app's own; output goes nowhere.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE |
                                      G_SUBPROCESS_FLAGS_STDIN_INHERIT));
    auto environment = cStrings(command.environment);
    g_subprocess_launcher_set_environ(launcher, const_cast<char**>(environment.data()));
    g_subprocess_launcher_set_cwd(launcher, command.workingDirectory.c_str());

    std::vector<std::string> argv{command.executable};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    auto cArgv = cStrings(argv);

    GError* gerror = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, cArgv.data(), &gerror);
    g_object_unref(launcher);
    if (!process) {
        error = gerror ? gerror->message : "launch failed";
        g_clear_error(&gerror);
        return nullptr;
    }
    return std::shared_ptr<BackendProcess>(new BackendProcess(process));
}

BackendProcess::BackendProcess(GSubprocess* process) : m_process(process) {
    // GLib gives no identifier once the process has ended; the pid then stays 0, which isRunning
    // reports as not running.
    if (const char* id = g_subprocess_get_identifier(process)) {
        m_pid = std::atoi(id);
    }
    g_subprocess_wait_async(process, nullptr, exitedCb, new ExitWatch{m_exited});
}

BackendProcess::~BackendProcess() { g_object_unref(m_process); }

bool BackendProcess::isRunning() const {
    if (*m_exited || m_pid <= 0) {
        return false;
    }
    // WNOWAIT leaves the child for GLib's watch to reap.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // ECHILD means the child has already been reaped, hence exited; another error is taken as
        // still running.
        return errno != ECHILD;
    }
    // With WNOHANG, a running child leaves si_pid at 0. For pid 4321, 0 means running and 4321
    // means exited.
    return info.si_pid != m_pid;
}

void BackendProcess::terminate() { g_subprocess_send_signal(m_process, SIGTERM); }

bool BackendProcess::waitForExit(double seconds) const {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (isRunning()) {
        // Tested only while the process runs, so a wait of zero seconds still checks once. The
        // sleep can overrun the limit by about 10 ms.
        if (g_get_monotonic_time() >= end) {
            return false;
        }
        g_usleep(10 * 1000);
    }
    return true;
}

} // namespace aurelune
