#pragma once
// The built application as a child process of the test: its arguments, a
// working folder, fresh XDG folders and AURELUNE_DEBUG_EVENTS=1. Standard
// output is read through a pipe; standard error goes to a file (the
// engine's log would fill a pipe nobody reads and stall the app). Every wait
// is bounded; the process is killed and reaped when the object goes.

#include "support/TempDir.hpp"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aurelune::testing {

class AppProcess {
public:
    struct Options {
        std::vector<std::string> arguments;  // after the program name
        // The working folder; the process's own temporary folder if empty.
        std::filesystem::path folder;
        // The built executable if empty.
        std::filesystem::path executable;
        std::vector<std::pair<std::string, std::string>> environment;
    };

    // Throws when the process cannot start.
    explicit AppProcess(Options options);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // A folder of this run, removed with it.
    const std::filesystem::path& scratch() const { return m_scratch.path(); }

    // Reads standard output until `done` holds for all of it so far, the
    // process ends or `seconds` pass; returns whether `done` held.
    bool waitForOutput(const std::function<bool(const std::string&)>& done, double seconds);
    // Waits for `done` over the standard error file.
    bool waitForErrors(const std::function<bool(const std::string&)>& done, double seconds);
    const std::string& output() const { return m_output; }
    std::string errors() const;

    // Whether the process ended within `seconds` (output is read meanwhile).
    bool waitForExit(double seconds);
    bool running();
    // The exit code of a process that has exited by itself; nothing while it
    // runs or after a signal ended it.
    std::optional<int> exitCode() const;

    void sendTerminate();

private:
    // Reads what is there, waiting at most `seconds` for more; reaps the
    // process once it has ended.
    void pump(double seconds);

    TempDir m_scratch;
    pid_t m_pid = 0;
    int m_stdout = -1;
    std::filesystem::path m_errorFile;
    std::string m_output;
    std::optional<int> m_status;
};

} // namespace aurelune::testing
