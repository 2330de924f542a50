#pragma once
// A connection to the user's session bus, for the few questions a launch
// asks it before GApplication registers. GDBus shares one connection per
// bus in a process: while this one is held, GApplication registers on it
// instead of opening its own.

#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace aurelune {

class SessionBus {
public:
    // Not connected when there is no session bus or it cannot be reached.
    static SessionBus connect();
    // Not connected.
    SessionBus() = default;
    ~SessionBus();
    SessionBus(SessionBus&& other) noexcept;
    SessionBus& operator=(SessionBus&&) = delete;
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool connected() const { return m_connection != nullptr; }
    // Whether `name` has an owner now; nothing when not connected or when
    // the bus does not answer within `timeoutMs`.
    std::optional<bool> nameHasOwner(const std::string& name, int timeoutMs = 2000) const;

private:
    explicit SessionBus(GDBusConnection* connection) : m_connection(connection) {}
    GDBusConnection* m_connection = nullptr;
};

} // namespace aurelune
