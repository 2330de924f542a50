#pragma once
// Holds the updater's windows and its install relaunch back until the user
// is not watching or doing anything else (canPresent), looks every second
// whether the moment has come, and exposes the automatic-update setting and
// the user's own check.

#include "app/Updater.hpp"
#include "platform/Clock.hpp"
#include "platform/RepeatingTimer.hpp"
#include "platform/Task.hpp"

#include <functional>
#include <memory>

namespace aurelune {

class MacUpdates final : public UpdaterDelegate {
public:
    static constexpr double kPresentationInterval = 1.0;

    MacUpdates(Clock& clock, std::function<bool()> canPresent, UpdaterFactory makeUpdater);
    ~MacUpdates() override;
    MacUpdates(const MacUpdates&) = delete;
    MacUpdates& operator=(const MacUpdates&) = delete;

    void start();
    void presentPending();

    // The automatic-download setting; false without a controller.
    bool automaticUpdates() const;
    // On turns automatic checks and downloads on; off turns downloads off only.
    void setAutomaticUpdates(bool enabled);
    void checkForUpdates();

    bool hasController() const { return m_controller != nullptr; }
    bool pendingPresentation() const { return m_pendingPresentation; }
    bool hasPendingInstall() const { return static_cast<bool>(m_pendingInstall); }
    Updater* controller() const { return m_controller.get(); }

    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldShowScheduledUpdateNow() override { return m_canPresent(); }
    void willHandleShowingUpdate(bool handlesShowing) override;
    void didFinishUpdateSession() override { m_pendingPresentation = false; }
    bool shouldPostponeRelaunch(std::function<void()> install) override;

private:
    Clock& m_clock;
    const std::function<bool()> m_canPresent;
    UpdaterFactory m_makeUpdater;
    std::unique_ptr<Updater> m_controller;
    std::unique_ptr<RepeatingTimer> m_timer;
    bool m_pendingPresentation = false;
    std::function<void()> m_pendingInstall;
    Lifetime m_lifetime;
};

} // namespace aurelune
