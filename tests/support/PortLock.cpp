/*
 * Takes an exclusive flock on a file in the temporary directory named after the port, retrying
 * until a deadline, and holds the lock by keeping the descriptor open.
 */
#include "support/PortLock.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace aurelune::testing {

PortLock::PortLock(int port, double seconds) {
    auto path = std::filesystem::path(g_get_tmp_dir()) /
                ("aurelune-test-port-" + std::to_string(port) + ".lock");
    // Close-on-exec keeps spawned programs from inheriting the descriptor, which would hold the
    // lock after this object closed its own.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A blocking flock has no time limit, hence tries 100 ms apart. The first comes before the
    // deadline is looked at, so a free port is taken even when `seconds` is 0.
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor must be
        // closed here.
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(m_fd);
            throw std::runtime_error("port " + std::to_string(port) +
                                     " is held by another test run");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

PortLock::~PortLock() {
    if (m_fd >= 0) {
        ::close(m_fd);  // releases the lock
    }
}

} // namespace aurelune::testing
