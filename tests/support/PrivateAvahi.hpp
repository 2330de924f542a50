#pragma once
// An Avahi daemon and DNS-SD services of a test's own, for tests that run
// under scripts/with-private-avahi.sh (a network namespace, a system bus and
// a daemon configuration of their own).

#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;

namespace aurelune::testing {

// Whether this process runs under scripts/with-private-avahi.sh.
bool inPrivateAvahi();

// A child process that runs while this lives; stop() ends it with SIGTERM.
class ChildProcess {
public:
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void stop();

protected:
    ChildProcess(const std::vector<std::string>& argv, const char* stderrFile);

private:
    GSubprocess* m_process = nullptr;
};

// The namespace's daemon; its log goes to the file the script shows on failure.
class AvahiDaemon : public ChildProcess {
public:
    AvahiDaemon();
};

// A service announced by avahi-publish; stopping it withdraws the service.
class AvahiPublisher : public ChildProcess {
public:
    // txt: "key=value" or a bare "key" per entry.
    AvahiPublisher(const std::string& instance, const std::string& type, int port,
                   const std::vector<std::string>& txt);
};

} // namespace aurelune::testing
