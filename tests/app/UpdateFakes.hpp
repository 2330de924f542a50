/*
 * Test double that stores the two automatic settings and counts calls, but runs no check and never
 * calls its delegate. A test that needs an answer from the updater gives it through the public
 * `delegate` reference.
 */
#pragma once
// A recording updater: settings in memory, checks counted, its start's
// failure chosen by the test.

#include "app/Updater.hpp"

#include <optional>
#include <string>

namespace aurelune::testing {

class FakeUpdater final : public Updater {
public:
    explicit FakeUpdater(UpdaterDelegate& answers) : delegate(answers) {}

    // Held by reference, so the delegate must outlive this object.
    UpdaterDelegate& delegate;
    std::optional<std::string> startError;
    bool checks = true;
    bool downloads = false;
    int starts = 0;
    int backgroundChecks = 0;
    int userChecks = 0;

    std::optional<std::string> start() override {
        // Counted before the result is given, so failed starts are included.
        ++starts;
        return startError;
    }
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool on) override { checks = on; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloads = on; }
    void checkInBackground() override { ++backgroundChecks; }
    void checkUserInitiated() override { ++userChecks; }
};

} // namespace aurelune::testing
