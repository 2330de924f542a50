/*
 * Runs the Avahi command-line programs as child processes. The base class spawns a command line
 * and ends it, while the daemon and publisher classes merely compose their arguments. A failed
 * spawn is recorded as a test failure and leaves no process, which stop() accepts.
 */
#include "support/PrivateAvahi.hpp"

#include <csignal>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace aurelune::testing {

namespace {

std::string environment(const char* name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

bool inPrivateAvahi() {
    return std::getenv("AURELUNE_PRIVATE_AVAHI") != nullptr;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const char* stderrFile) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
    if (stderrFile && *stderrFile) {
        g_subprocess_launcher_set_stderr_file_path(launcher, stderrFile);
    }
    // These pointers borrow from `argv`, which outlives the spawn call; the list must end with a
    // null pointer.
    std::vector<const char*> args;
    for (const auto& arg : argv) {
        args.push_back(arg.c_str());
    }
    args.push_back(nullptr);
    GError* error = nullptr;
    m_process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);
    if (error) {
        // This marks the test as failed without leaving the constructor, so the object still
        // exists with m_process null.
        ADD_FAILURE() << argv.front() << ": " << error->message;
        g_error_free(error);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::stop() {
    if (m_process) {
        g_subprocess_send_signal(m_process, SIGTERM);
        // Blocks with no time limit until the child has ended, so its service or daemon is gone
        // when stop() returns. Clearing the pointer afterwards makes the destructor's call
        // harmless after an explicit stop().
        g_subprocess_wait(m_process, nullptr, nullptr);
        g_clear_object(&m_process);
    }
}

AvahiDaemon::AvahiDaemon()
    : ChildProcess({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits",
                    "--no-proc-title", "-f", environment("AURELUNE_AVAHI_CONFIG")},
                   environment("AURELUNE_AVAHI_LOG").c_str()) {}

namespace {

// Builds the whole command line in one expression for the base class initialiser. TXT entries
// follow the port as separate arguments: port 80 with "a=1" and "b" ends in "80", "a=1", "b".
std::vector<std::string> publishCommand(const std::string& instance, const std::string& type,
                                        int port, const std::vector<std::string>& txt) {
    std::vector<std::string> argv{"avahi-publish", "-s", instance, type, std::to_string(port)};
    argv.insert(argv.end(), txt.begin(), txt.end());
    return argv;
}

} // namespace

AvahiPublisher::AvahiPublisher(const std::string& instance, const std::string& type, int port,
                               const std::vector<std::string>& txt)
    : ChildProcess(publishCommand(instance, type, port, txt), nullptr) {}

} // namespace aurelune::testing
