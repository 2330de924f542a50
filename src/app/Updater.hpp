#pragma once
// The application's updater as the update presentation rule drives it: a
// controller that starts, checks in the background or on the user's request
// and keeps the automatic check and download settings, and the questions it
// asks its delegate before it shows a window or relaunches to install.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // May a scheduled update be shown by the updater's own window now?
    virtual bool shouldShowScheduledUpdateNow() = 0;
    // Whether the updater shows the update itself; when it does not, the
    // delegate must present it later.
    virtual void willHandleShowingUpdate(bool handlesShowing) = 0;
    virtual void didFinishUpdateSession() = 0;
    // True to postpone the relaunch that installs an update; the delegate
    // then keeps `install` and runs it later.
    virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;
};

class Updater {
public:
    virtual ~Updater() = default;

    // The reason when the updater cannot work; nullopt once started.
    virtual std::optional<std::string> start() = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;

    // A quiet check: shows something only through the delegate's rules.
    virtual void checkInBackground() = 0;
    // The user asked: the check shows its own window.
    virtual void checkUserInitiated() = 0;
};

// Makes the controller, answering to `delegate`.
using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterDelegate& delegate)>;

} // namespace aurelune
