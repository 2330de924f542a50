/*
 * Starts the updater made by the factory and queues what has to wait. willHandleShowingUpdate and
 * checkForUpdates set a flag, shouldPostponeRelaunch stores the install, and presentPending
 * carries them out once m_canPresent allows it. The timer that retries presentPending exists only
 * after start, and without a controller the settings and the user's check do nothing.
 */
#include "app/MacUpdates.hpp"

#include <glib.h>

namespace aurelune {

MacUpdates::MacUpdates(Clock& clock, std::function<bool()> canPresent, UpdaterFactory makeUpdater)
    : m_clock(clock), m_canPresent(std::move(canPresent)), m_makeUpdater(std::move(makeUpdater)) {}

MacUpdates::~MacUpdates() = default;

void MacUpdates::start() {
    if (m_makeUpdater && !m_controller) {
        m_controller = m_makeUpdater(*this);
    }
    if (m_controller) {
        if (auto error = m_controller->start()) {
            // The one line the application logs; the controller stays for
            // the page's and the menu's calls.
            g_message("Le service de mise à jour ne peut pas démarrer : %s", error->c_str());
        } else if (m_controller->automaticallyChecksForUpdates()) {
            m_controller->checkInBackground();
        }
    }
    std::weak_ptr<void> alive = m_lifetime.weak();
    m_timer = std::make_unique<RepeatingTimer>(m_clock, kPresentationInterval, [this, alive] {
        if (!alive.expired()) {
            presentPending();
        }
    });
}

void MacUpdates::presentPending() {
    if (!m_canPresent()) {
        return;
    }
    if (m_pendingInstall) {
        // The member is emptied before the call, so neither a nested presentPending nor the next
        // tick can run the same install again. A waiting presentation keeps its flag for a later
        // tick.
        auto install = std::exchange(m_pendingInstall, nullptr);
        install();
        return;
    }
    if (m_pendingPresentation) {
        m_pendingPresentation = false;
        if (m_controller) {
            m_controller->checkUserInitiated();
        }
    }
}

bool MacUpdates::automaticUpdates() const {
    return m_controller && m_controller->automaticallyDownloadsUpdates();
}

void MacUpdates::setAutomaticUpdates(bool enabled) {
    if (!m_controller) {
        return;
    }
    if (enabled) {
        m_controller->setAutomaticallyChecksForUpdates(true);
        m_controller->setAutomaticallyDownloadsUpdates(true);
    } else {
        m_controller->setAutomaticallyDownloadsUpdates(false);
    }
}

void MacUpdates::checkForUpdates() {
    if (!m_controller) {
        return;
    }
    // Set before the attempt, so a check asked for at a bad moment is kept for the timer.
    m_pendingPresentation = true;
    presentPending();
}

void MacUpdates::willHandleShowingUpdate(bool handlesShowing) {
    if (!handlesShowing) {
        m_pendingPresentation = true;
    }
}

bool MacUpdates::shouldPostponeRelaunch(std::function<void()> install) {
    if (m_canPresent()) {
        return false;
    }
    m_pendingInstall = std::move(install);
    return true;
}

} // namespace aurelune
