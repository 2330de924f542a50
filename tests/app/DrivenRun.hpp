#pragma once
// Runs the whole application under a test's direction: `step` is called on
// the main loop every intervalMs until it returns false, and after
// timeoutSeconds `onTimeout` runs and the application is ended.

#include "app/AureluneMacApp.hpp"

#include <array>
#include <functional>

namespace aurelune::testing {

inline int runDriven(AureluneMacApp& app, const std::function<bool()>& step, unsigned intervalMs,
                     unsigned timeoutSeconds, const std::function<void()>& onTimeout = {}) {
    sigc::connection driver = Glib::signal_timeout().connect(step, intervalMs);
    sigc::connection guard = Glib::signal_timeout().connect_seconds(
        [&] {
            if (onTimeout) {
                onTimeout();
            }
            app.delegate()->requestTermination();
            return false;
        },
        timeoutSeconds);
    std::array<char*, 2> argv{const_cast<char*>("aurelune"), nullptr};
    int status = app.run(1, argv.data());
    driver.disconnect();
    guard.disconnect();
    return status;
}

// The same once the main window is there: `step` gets the delegate, and the
// application is ended as soon as `step` returns false.
inline int runWithWindow(AureluneMacApp& app, const std::function<bool(MacDelegate&)>& step,
                         unsigned intervalMs, unsigned timeoutSeconds,
                         const std::function<void()>& onTimeout = {}) {
    return runDriven(
        app,
        [&] {
            auto* delegate = app.delegate();
            if (!delegate || !delegate->window()) {
                return true;
            }
            if (step(*delegate)) {
                return true;
            }
            delegate->requestTermination();
            return false;
        },
        intervalMs, timeoutSeconds, onTimeout);
}

} // namespace aurelune::testing
