#pragma once
// The stand-in library backend (backend/server.py) as a child of the test,
// started exactly as the application starts it, on 127.0.0.1 at a port of
// its own choosing, with its data in a temporary folder. It is stopped when
// the object goes.

#include "support/PortLock.hpp"
#include "support/TempDir.hpp"

#include <gio/gio.h>
#include <memory>
#include <optional>
#include <string>

namespace aurelune::testing {

class StandInBackend {
public:
    // Starts the backend and waits (bounded) for its ready file; throws when
    // it does not become ready.
    struct Options {
        // Also serve pages under the name localhost, for tests of the
        // bridge's sender checks.
        bool answerLocalhost = false;
        // A fixed port is for clients that know only that port (the
        // self-checks). Such a backend waits for the port's machine-wide
        // lock, and its tests also hold a ctest resource lock.
        int port = 0;
    };

    // The page token is fixed for tests: the one the test requests carry.
    static constexpr const char* kPageToken = "secret-token";

    StandInBackend() : StandInBackend(Options{}) {}
    explicit StandInBackend(Options options);
    ~StandInBackend();
    StandInBackend(const StandInBackend&) = delete;
    StandInBackend& operator=(const StandInBackend&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string origin() const;

private:
    void stop();
    static void exitedCb(GObject* process, GAsyncResult* result, gpointer data);

    std::optional<PortLock> m_portLock;
    TempDir m_folder;
    GSubprocess* m_process = nullptr;
    // Set once the process has ended; shared with the pending wait.
    std::shared_ptr<bool> m_exited = std::make_shared<bool>(false);
    int m_port = 0;
};

} // namespace aurelune::testing
