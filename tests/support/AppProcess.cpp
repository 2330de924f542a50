/*
 * Starts the app with its own data and config folders, then follows it from one thread without
 * callbacks. The waiting methods loop over pump, which moves what the pipe holds into m_output and
 * records the end of the process in m_status. Both change only there, so a caller that never waits
 * or asks running() sees neither new output nor an exit. Once m_status is set the process has been
 * reaped, and no signal may go to its number any more.
 */
#include "support/AppProcess.hpp"

#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace aurelune::testing {

namespace fs = std::filesystem;

namespace {

// Steady time, so that a change of the system's clock cannot stretch or cut a deadline.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AppProcess::AppProcess(Options options) {
    fs::create_directories(m_scratch / "data");
    fs::create_directories(m_scratch / "config");
    fs::path executable = options.executable.empty()
                              ? fs::path(AURELUNE_BUNDLE_DIR) / "Contents/MacOS/aurelune"
                              : options.executable;
    fs::path folder = options.folder.empty() ? m_scratch.path() : options.folder;
    m_errorFile = m_scratch / "stderr.log";

    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "AURELUNE_DEBUG_EVENTS", "1", TRUE);
    env = g_environ_setenv(env, "XDG_DATA_HOME", (m_scratch / "data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (m_scratch / "config").c_str(), TRUE);
    // Applied last and overwriting, so a test can replace even the folders set above; of two
    // entries with one name, the later wins.
    for (const auto& [name, value] : options.environment) {
        env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    }
    std::vector<std::string> arguments{executable.string()};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int errorFd = ::open(m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    GError* error = nullptr;
    GPid pid = 0;
    // DO_NOT_REAP_CHILD leaves the exit status to the waitpid calls here; otherwise GLib would
    // collect it first.
    bool started = errorFd >= 0 &&
                   g_spawn_async_with_pipes_and_fds(
                       folder.c_str(), argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                       nullptr, -1, -1, errorFd, nullptr, nullptr, 0, &pid, nullptr, &m_stdout,
                       nullptr, &error);
    g_strfreev(env);
    if (errorFd >= 0) {
        ::close(errorFd);
    }
    if (!started) {
        // `error` stays null when the open failed, because the spawn was then never tried.
        std::string message = error ? error->message : "cannot open the error file";
        g_clear_error(&error);
        throw std::runtime_error("cannot start the app: " + message);
    }
    m_pid = pid;
    ::fcntl(m_stdout, F_SETFL, ::fcntl(m_stdout, F_GETFL) | O_NONBLOCK);
}

AppProcess::~AppProcess() {
    // A reaped process number may already belong to another process, hence the check of m_status
    // before the kill.
    if (!m_status && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_stdout >= 0) {
        ::close(m_stdout);
    }
}

void AppProcess::pump(double seconds) {
    if (m_stdout >= 0) {
        pollfd pending{m_stdout, POLLIN, 0};
        // Whole milliseconds, rounded down: 0.05 gives 50, while 0.0004 and negative values give
        // 0, a poll that returns at once.
        int waitMs = static_cast<int>(std::max(0.0, seconds) * 1000);
        if (::poll(&pending, 1, waitMs) > 0) {
            char buffer[8192];
            ssize_t n;
            // The pipe is non-blocking: read gives -1 when it is empty for now, and 0 only when no
            // writer is left.
            while ((n = ::read(m_stdout, buffer, sizeof buffer)) > 0) {
                m_output.append(buffer, static_cast<std::size_t>(n));
            }
            if (n == 0) {
                ::close(m_stdout);  // the writing end is closed
                m_stdout = -1;
            }
        }
    } else if (seconds > 0) {
        // With no pipe to poll, a short sleep keeps the waiting loops from spinning.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.05)));
    }
    if (!m_status && m_pid > 0) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
        }
    }
}

bool AppProcess::waitForOutput(const std::function<bool(const std::string&)>& done,
                               double seconds) {
    const double deadline = secondsNow() + seconds;
    while (!done(m_output)) {
        double left = deadline - secondsNow();
        if (left <= 0) {
            return false;
        }
        // Both are needed: an ended process may leave text in the pipe, and a running one may have
        // closed its output.
        if (m_status && m_stdout < 0) {
            return false;  // nothing more can come
        }
        pump(std::min(left, 0.05));
    }
    return true;
}

bool AppProcess::waitForErrors(const std::function<bool(const std::string&)>& done,
                               double seconds) {
    const double deadline = secondsNow() + seconds;
    while (!done(errors())) {
        double left = deadline - secondsNow();
        // The file is read once more here, since text may have arrived after the loop's own check.
        if (left <= 0 || m_status) {
            return done(errors());
        }
        pump(std::min(left, 0.05));
    }
    return true;
}

std::string AppProcess::errors() const {
    std::ifstream in(m_errorFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool AppProcess::waitForExit(double seconds) {
    const double deadline = secondsNow() + seconds;
    while (!m_status) {
        double left = deadline - secondsNow();
        if (left <= 0) {
            return false;
        }
        pump(std::min(left, 0.05));
    }
    // What was written just before the end is still in the pipe (a child
    // of the app may hold it open: read for a moment only).
    const double drainUntil = secondsNow() + 1;
    while (m_stdout >= 0 && secondsNow() < drainUntil) {
        pump(0.05);
    }
    return true;
}

bool AppProcess::running() {
    pump(0);
    return !m_status;
}

std::optional<int> AppProcess::exitCode() const {
    // An exit with code 3 gives 3; an end by SIGKILL has a status but no code.
    if (m_status && WIFEXITED(*m_status)) {
        return WEXITSTATUS(*m_status);
    }
    return std::nullopt;
}

void AppProcess::sendTerminate() {
    if (!m_status && m_pid > 0) {
        ::kill(m_pid, SIGTERM);
    }
}

} // namespace aurelune::testing
