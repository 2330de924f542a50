#include "app/EarlyBackend.hpp"

#include "app/DebugEvents.hpp"
#include "app/SwitchArguments.hpp"
#include "platform/SessionBus.hpp"

#include <utility>

namespace aurelune {

namespace {
// The stand-in ends within two seconds of the termination signal.
constexpr double kStopWaitSeconds = 3.0;
} // namespace

std::shared_ptr<EarlyBackend> EarlyBackend::startUnlessRunning(
    const std::vector<std::string>& arguments, const std::optional<Bundle>& bundle,
    const SessionBus& bus, const std::string& busName) {
    if (runsSelfCheck(arguments)) {
        return nullptr;
    }
    // Without an answer, the launch starts its backend once it is known to
    // be the running app's, as it would without this step.
    auto owned = bus.nameHasOwner(busName);
    if (!owned || *owned) {
        return nullptr;
    }
    return std::make_shared<EarlyBackend>(
        spawnBackend([&bundle] { return BackendLocations::forBundle(bundle); }));
}

EarlyBackend::EarlyBackend(BackendSpawn spawned) : m_spawned(std::move(spawned)) {}

EarlyBackend::~EarlyBackend() { stopUnlessTaken(); }

std::optional<BackendSpawn> EarlyBackend::take() { return std::exchange(m_spawned, std::nullopt); }

void EarlyBackend::stopUnlessTaken() {
    auto spawned = take();
    if (!spawned || !spawned->process) {
        return;
    }
    spawned->process->terminate();
    spawned->process->waitForExit(kStopWaitSeconds);
    // Only this launch's own file: every launch names a new one.
    removeReadyFile(spawned->readyFile);
    debugEvent("backend-terminated", std::to_string(spawned->process->pid()));
}

} // namespace aurelune
