#pragma once
// The backend of a plain launch, started first thing, before GTK's start-up,
// when no running app holds the application's bus name: it gets ready while
// GTK starts. The delegate's launcher takes it and waits for it as for one
// it started itself. A launch that turns out to be a second instance after
// all (another launch registered the name in between) stops it before it
// ends; the running app's backend and ready file are never touched.

#include "app/BackendLauncher.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

class SessionBus;

class EarlyBackend {
public:
    // Starts the backend unless the command line runs a self-check, there is
    // no session bus to ask, or `busName` already has an owner. A backend
    // that could not start is kept too: the launcher reports its failure.
    static std::shared_ptr<EarlyBackend> startUnlessRunning(
        const std::vector<std::string>& arguments, const std::optional<Bundle>& bundle,
        const SessionBus& bus, const std::string& busName);

    explicit EarlyBackend(BackendSpawn spawned);
    ~EarlyBackend();
    EarlyBackend(const EarlyBackend&) = delete;
    EarlyBackend& operator=(const EarlyBackend&) = delete;

    // The backend for the launcher; nothing once taken.
    std::optional<BackendSpawn> take();
    // Stops a backend nobody took, waits a little for it to end and removes
    // its ready file. Nothing once taken.
    void stopUnlessTaken();

private:
    std::optional<BackendSpawn> m_spawned;
};

} // namespace aurelune
