#pragma once
// The running backend child process: whether it still runs, and terminate.

#include <memory>
#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;

namespace aurelune {

struct BackendCommand {
    std::string executable;
    std::vector<std::string> arguments;  // without the executable
    std::string workingDirectory;
    std::vector<std::string> environment;  // NAME=value, the whole environment
};

class BackendProcess {
public:
    // Launches the command with standard output and error on the null device.
    // Returns null and sets error on a launch failure.
    static std::shared_ptr<BackendProcess> launch(const BackendCommand& command,
                                                  std::string& error);
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // Asks the system, not only GLib's exit watch, which reports an exit
    // only at the main loop's next turn.
    bool isRunning() const;
    // Sends the termination signal; does not wait.
    void terminate();
    // Waits without the main loop until the process has exited, at most
    // `seconds`; gives whether it has.
    bool waitForExit(double seconds) const;
    int pid() const { return m_pid; }

private:
    explicit BackendProcess(GSubprocess* process);
    GSubprocess* m_process;
    int m_pid = 0;
    // Shared with the exit watch, which may outlive this object.
    std::shared_ptr<bool> m_exited = std::make_shared<bool>(false);
};

} // namespace aurelune
