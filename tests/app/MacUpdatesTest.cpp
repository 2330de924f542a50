// When update windows and install relaunches may come, on a fake updater and
// a fake clock.

#include "UpdateFakes.hpp"
#include "app/MacUpdates.hpp"
#include "app/MacVersionDisplay.hpp"
#include "app/PageBridge.hpp"
#include "support/FakeClock.hpp"
#include "support/FakePageBridgeHost.hpp"

#include <gtest/gtest.h>

#include <glib.h>

namespace aurelune {
namespace {

using testing::fromBackend;
using testing::FakeClock;
using testing::FakeUpdater;

// Steps a MacUpdates object by hand and checks when it lets an update window or an install
// relaunch through. Tests flip canPresent, advance the clock by one presentation interval and read
// the counters of the fake updater. That updater is made during start(), so startError and
// automaticChecks must be set before the call and the updater pointer used only after it. Further
// down the same object is reached through PageBridge messages, where the replies recorded by the
// fake host are compared too. The last tables check how version and build are joined into one
// text.
struct Rig {
    FakeClock clock;
    bool canPresent = false;
    // Borrowed pointer: the factory hands ownership on, so this is null until start() and must not
    // be used once updates is reset.
    FakeUpdater* updater = nullptr;
    std::optional<std::string> startError;
    bool automaticChecks = true;
    // Declared last so that it is destroyed first, while the clock and the flags its callbacks
    // read still exist.
    std::unique_ptr<MacUpdates> updates;

    Rig() {
        // Both callbacks capture this, so a Rig must stay at its address once built.
        updates = std::make_unique<MacUpdates>(
            clock, [this] { return canPresent; },
            [this](UpdaterDelegate& delegate) {
                auto made = std::make_unique<FakeUpdater>(delegate);
                made->startError = startError;
                made->checks = automaticChecks;
                updater = made.get();
                return made;
            });
    }
    // Moves the clock by exactly one interval, which gives the repeating timer one turn per call.
    void tick() { clock.advance(MacUpdates::kPresentationInterval); }
};

TEST(MacUpdatesTest, AUserCheckWhileAPlayerIsOnScreenIsShownAtTheFirstTickAfterItHides) {
    Rig rig;
    rig.updates->start();
    rig.updates->checkForUpdates();
    // Two turns with canPresent still false show that the request waits without being passed on
    // early.
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.updater->userChecks, 0);

    rig.canPresent = true;  // the player window was closed
    rig.tick();
    EXPECT_EQ(rig.updater->userChecks, 1);
    // The request is used up when it is passed on: another allowed turn leaves the count at 1.
    rig.tick();
    EXPECT_EQ(rig.updater->userChecks, 1);
}

TEST(MacUpdatesTest, AHeldRelaunchIsReplacedRunOnceAndGoesBeforeAPendingPresentation) {
    Rig rig;
    rig.updates->start();
    std::vector<std::string> ran;
    // The name is captured by value because each callback outlives this call; ran is shared by
    // reference so the order of runs can be read.
    auto install = [&](std::string name) { return [&ran, name] { ran.push_back(name); }; };

    // True tells the updater to wait, and the callback is kept. There is room for one: the second
    // call replaces "older", which then never runs.
    EXPECT_TRUE(rig.updates->shouldPostponeRelaunch(install("older")));
    EXPECT_TRUE(rig.updates->shouldPostponeRelaunch(install("newer")));
    // False means the updater does not show the update itself, so a presentation is now pending
    // beside the held relaunch.
    rig.updates->willHandleShowingUpdate(false);
    rig.tick();
    EXPECT_TRUE(ran.empty());

    rig.canPresent = true;
    // One turn does one thing, the relaunch first. After this turn ran is {"newer"} and userChecks
    // is 0; after the next, ran is unchanged and userChecks is 1.
    rig.tick();
    EXPECT_EQ(ran, std::vector<std::string>{"newer"});
    EXPECT_EQ(rig.updater->userChecks, 0);
    rig.tick();
    EXPECT_EQ(ran, std::vector<std::string>{"newer"});
    EXPECT_EQ(rig.updater->userChecks, 1);

    // Allowed now: the relaunch is not postponed, nothing is kept.
    EXPECT_FALSE(rig.updates->shouldPostponeRelaunch(install("now")));
    EXPECT_FALSE(rig.updates->hasPendingInstall());
}

TEST(MacUpdatesTest, TheUpdatersQuestionsAreAnswered) {
    Rig rig;
    rig.updates->start();
    EXPECT_TRUE(rig.updates->supportsGentleScheduledUpdateReminders());
    EXPECT_FALSE(rig.updates->shouldShowScheduledUpdateNow());
    // The answer follows the flag at the moment of the question; no tick is needed in between.
    rig.canPresent = true;
    EXPECT_TRUE(rig.updates->shouldShowScheduledUpdateNow());

    rig.updates->willHandleShowingUpdate(true);
    EXPECT_FALSE(rig.updates->pendingPresentation());
    rig.updates->willHandleShowingUpdate(false);
    EXPECT_TRUE(rig.updates->pendingPresentation());
    // The end of the session drops the pending presentation. Presenting is allowed here, so the
    // tick below would raise userChecks to 1 if it were still kept.
    rig.updates->didFinishUpdateSession();
    EXPECT_FALSE(rig.updates->pendingPresentation());
    rig.tick();
    EXPECT_EQ(rig.updater->userChecks, 0);
}

// GLib takes a plain function pointer, which cannot capture, so messages are gathered in a global
// that a test must clear before use.
std::vector<std::string> g_logged;

void recordLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    g_logged.emplace_back(message);
}

TEST(MacUpdatesTest, AFailedStartLogsOnceKeepsTheControllerAndTheTimerTicksOn) {
    Rig rig;
    rig.startError = "aucun flux de mises à jour n’est configuré";
    g_logged.clear();
    // The default handler is process-wide, hence it is put back right after start(), before
    // anything else can log.
    GLogFunc previous = g_log_set_default_handler(recordLog, nullptr);
    rig.updates->start();
    g_log_set_default_handler(previous, nullptr);

    EXPECT_EQ(g_logged, std::vector<std::string>{"Le service de mise à jour ne peut pas démarrer "
                                                 ": aucun flux de mises à jour n’est configuré"});
    // Stops the test here if the updater was not kept, since the lines below go through its
    // pointer.
    ASSERT_TRUE(rig.updates->hasController());
    // Automatic checks are on in this rig, so it is the failed start that holds back the
    // background check.
    EXPECT_EQ(rig.updater->backgroundChecks, 0);

    rig.updates->checkForUpdates();
    EXPECT_EQ(rig.updater->userChecks, 0);
    rig.canPresent = true;
    rig.tick();
    EXPECT_EQ(rig.updater->userChecks, 1);
}

TEST(MacUpdatesTest, ABackgroundCheckAtStartOnlyWithAutomaticChecksOn) {
    // A new rig for each value, because automaticChecks is copied into the updater only when that
    // is made.
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "checks on" : "checks off");
        Rig rig;
        rig.automaticChecks = automatic;
        rig.updates->start();
        EXPECT_EQ(rig.updater->starts, 1);
        EXPECT_EQ(rig.updater->backgroundChecks, automatic ? 1 : 0);
    }
}

TEST(MacUpdatesTest, WithoutAControllerSettingsReadFalseAndActionsDoNothing) {
    FakeClock clock;
    // With a null factory there is no updater to make. Presenting is allowed, so the false answers
    // below do not come from a player being on screen.
    MacUpdates updates(clock, [] { return true; }, nullptr);
    EXPECT_FALSE(updates.automaticUpdates());
    updates.setAutomaticUpdates(true);
    updates.checkForUpdates();
    EXPECT_FALSE(updates.pendingPresentation());
    EXPECT_FALSE(updates.automaticUpdates());
}

TEST(MacUpdatesTest, TheTimerEndsWithTheObject) {
    Rig rig;
    rig.updates->start();
    EXPECT_GT(rig.clock.pendingTimers(), 0u);
    rig.updates.reset();
    // The count is read after one more turn, so a timer that ends only when it next comes due also
    // passes.
    rig.tick();
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

// The automatic-update setting as the page reads and changes it.
struct SettingRow {
    const char* name;
    bool checks, downloads;
    std::optional<bool> set;  // the message's "enabled"; none when missing
    // On sets both flags, off clears only the downloads: the first row goes from true and true to
    // true and false.
    bool checksAfter, downloadsAfter;
};

class AutomaticUpdateRows : public ::testing::TestWithParam<SettingRow> {};

TEST_P(AutomaticUpdateRows, TheReplyReadsTheDownloadSettingAfterTheChange) {
    const auto& row = GetParam();
    testing::FakePageBridgeHost host;
    FakeUpdater* updater = nullptr;
    host.makeUpdater = [&](UpdaterDelegate& delegate) {
        auto made = std::make_unique<FakeUpdater>(delegate);
        made->checks = row.checks;
        made->downloads = row.downloads;
        updater = made.get();
        return made;
    };
    host.updates().start();
    PageBridge bridge(host, nullptr);
    json::Value body = {{"action", "setAutomaticUpdates"}};
    // A missing value must stay missing, since it is not the same as false: from true and true,
    // false turns the downloads off while a missing one changes nothing.
    if (row.set) {
        body["enabled"] = *row.set;
    }
    bridge.handleScriptMessage(fromBackend(body));
    EXPECT_EQ(updater->checks, row.checksAfter);
    EXPECT_EQ(updater->downloads, row.downloadsAfter);
    // The reply carries the download flag, not the checks flag; the first row tells them apart,
    // with checks true and a reply of false.
    EXPECT_EQ(host.calls, std::vector<PageCall>{PageCalls::updateSettings(row.downloadsAfter)});

    host.calls.clear();
    bridge.handleScriptMessage(fromBackend({{"action", "getUpdateSettings"}}));
    EXPECT_EQ(host.calls, std::vector<PageCall>{PageCalls::updateSettings(row.downloadsAfter)});
}

INSTANTIATE_TEST_SUITE_P(
    Updates, AutomaticUpdateRows,
    ::testing::Values(SettingRow{"OffKeepsChecksOn", true, true, false, true, false},
                      SettingRow{"OnTurnsBothOn", false, false, true, true, true},
                      SettingRow{"WithoutEnabledChangesNothing", true, true, std::nullopt, true,
                                 true}),
    [](const ::testing::TestParamInfo<SettingRow>& row) { return std::string(row.param.name); });

TEST(PageBridgeUpdatesTest, ANonBoolEnabledIsIgnoredButAnswered) {
    testing::FakePageBridgeHost host;
    FakeUpdater* updater = nullptr;
    host.makeUpdater = [&](UpdaterDelegate& delegate) {
        auto made = std::make_unique<FakeUpdater>(delegate);
        updater = made.get();
        return made;
    };
    host.updates().start();
    PageBridge bridge(host, nullptr);
    bridge.handleScriptMessage(fromBackend({{"action", "setAutomaticUpdates"}, {"enabled", "oui"}}));
    EXPECT_FALSE(updater->downloads);
    EXPECT_EQ(host.calls, std::vector<PageCall>{PageCalls::updateSettings(false)});
}

TEST(PageBridgeUpdatesTest, WithoutAControllerThePageReadsFalse) {
    testing::FakePageBridgeHost host;
    // The host's updates were not started, so the bridge works without an updater and must still
    // answer the two settings messages.
    PageBridge bridge(host, nullptr);
    bridge.handleScriptMessage(fromBackend({{"action", "setAutomaticUpdates"}, {"enabled", true}}));
    bridge.handleScriptMessage(fromBackend({{"action", "getUpdateSettings"}}));
    bridge.handleScriptMessage(fromBackend({{"action", "checkUpdates"}}));
    // Three messages give two replies: checkUpdates sends none, and asking for true still reads
    // back false.
    EXPECT_EQ(host.calls, (std::vector<PageCall>{PageCalls::updateSettings(false),
                                                 PageCalls::updateSettings(false)}));
    EXPECT_FALSE(host.webPlaybackBusy);
}

// Busy is cleared before the check asks whether it may present.
class BusyHost : public testing::FakePageBridgeHost {
public:
    BusyHost() {
        updatesValue = std::make_unique<MacUpdates>(
            clock, [this] { return !webPlaybackBusy; },
            [this](UpdaterDelegate& delegate) {
                auto made = std::make_unique<FakeUpdater>(delegate);
                updater = made.get();
                return made;
            });
    }
    FakeUpdater* updater = nullptr;
};

TEST(PageBridgeUpdatesTest, CheckUpdatesClearsBusyFirstThenChecks) {
    BusyHost host;
    host.updates().start();
    PageBridge bridge(host, nullptr);
    // The flag must be set beforehand, or the check could go through without showing anything
    // about the order.
    ASSERT_TRUE(host.webPlaybackBusy);
    bridge.handleScriptMessage(fromBackend({{"action", "checkUpdates"}}));
    EXPECT_FALSE(host.webPlaybackBusy);
    // No tick is given, so the check went through within the message itself. Had busy been cleared
    // afterwards, the request would have been held and the count would be 0.
    EXPECT_EQ(host.updater->userChecks, 1);
    EXPECT_TRUE(host.calls.empty());
}

struct VersionRow {
    const char* name;
    std::string display, build, expected;
};

class VersionDisplayRows : public ::testing::TestWithParam<VersionRow> {};

TEST_P(VersionDisplayRows, DisplayVersionThenBuild) {
    const auto& row = GetParam();
    EXPECT_EQ(MacVersionDisplay::installedDisplayVersion(row.display, row.build), row.expected);
    // The last string is changed in place: "2.4" with build "118" goes in and "2.4 (build 118)" is
    // left in bundle.
    std::string bundle = row.display;
    EXPECT_EQ(MacVersionDisplay::updateDisplayVersion(row.display, row.build, bundle, row.build),
              row.expected);
    EXPECT_EQ(bundle, row.expected);
}

// An empty build keeps its brackets, giving "2.4 (build )", rather than falling back to the bare
// version.
INSTANTIATE_TEST_SUITE_P(
    Updates, VersionDisplayRows,
    ::testing::Values(VersionRow{"Plain", "2.4", "118", "2.4 (build 118)"},
                      VersionRow{"ThreeParts", "1.0.3", "7", "1.0.3 (build 7)"},
                      VersionRow{"EmptyBuild", "2.4", "", "2.4 (build )"}),
    [](const ::testing::TestParamInfo<VersionRow>& row) { return std::string(row.param.name); });

TEST(VersionDisplayTest, AnUpdateAndTheBundleEachGetTheirOwnBuild) {
    std::string bundle = "2.4";
    // Two different builds, so that mixing up the update's with the installed one would show.
    EXPECT_EQ(MacVersionDisplay::updateDisplayVersion("2.5", "121", bundle, "118"),
              "2.5 (build 121)");
    EXPECT_EQ(bundle, "2.4 (build 118)");
}

} // namespace
} // namespace aurelune
