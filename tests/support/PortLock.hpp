#pragma once
// A machine-wide lock on a fixed port for tests that serve it: several test
// runs (other checkouts' included) share this machine, and ctest's own
// resource locks only order the tests of one run. Held for the object's life.

namespace aurelune::testing {

class PortLock {
public:
    // Waits up to `seconds` for the lock; throws when another run keeps it.
    PortLock(int port, double seconds);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace aurelune::testing
