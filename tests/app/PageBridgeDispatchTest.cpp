// The page bridge's sender check and action table, on a recording host.

#include "app/PageBridge.hpp"
#include "player/model/PlaybackPreferences.hpp"
#include "support/FakePageBridgeHost.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::fromBackend;
using testing::FakePageBridgeHost;
using testing::FakeVpnApplications;

json::Value playBody() {
    return {{"key", "film:12"}, {"title", "Le Film"}, {"profile", "p1"}, {"token", "t1"}};
}

json::Value settingsDictionary(std::int64_t startup, std::int64_t maximum,
                               const std::string& advance) {
    return {{"startupMs", startup}, {"maximumMs", maximum}, {"advance", advance}};
}

struct Fixture {
    FakePageBridgeHost host;
    FakeVpnApplications* applications = nullptr;
    std::unique_ptr<PageBridge> bridge;

    Fixture() {
        auto fake = std::make_unique<FakeVpnApplications>(
            std::map<std::string, bool>{{"NordVPN", true}, {"Surfshark", false}});
        applications = fake.get();
        bridge = std::make_unique<PageBridge>(host, std::move(fake));
    }

    json::Value stored() {
        return PlaybackPreferences::load(host.defaults).dictionaryRepresentation();
    }
};

// What a message did, beyond the defaults of "nothing happened".
struct Effects {
    std::vector<PageCall> calls;
    int abouts = 0;
    int previewStops = 0;
    std::vector<std::string> openedKeys;
    bool webPlaybackBusy = true;
    std::vector<std::string> vpnRequested;
    std::vector<std::string> missingAlerts;
};

Effects effectsOf(const Fixture& f) {
    Effects e;
    e.calls = f.host.calls;
    e.abouts = f.host.abouts;
    e.previewStops = f.host.previewStops;
    for (const auto& request : f.host.opened) {
        e.openedKeys.push_back(request.key);
    }
    e.webPlaybackBusy = f.host.webPlaybackBusy;
    e.vpnRequested = f.applications->requested;
    e.missingAlerts = f.host.missingAlerts;
    return e;
}

void expectEffects(const Effects& actual, const Effects& expected) {
    EXPECT_EQ(actual.calls, expected.calls);
    EXPECT_EQ(actual.abouts, expected.abouts);
    EXPECT_EQ(actual.previewStops, expected.previewStops);
    EXPECT_EQ(actual.openedKeys, expected.openedKeys);
    EXPECT_EQ(actual.webPlaybackBusy, expected.webPlaybackBusy);
    EXPECT_EQ(actual.vpnRequested, expected.vpnRequested);
    EXPECT_EQ(actual.missingAlerts, expected.missingAlerts);
}

struct Case {
    std::string name;
    std::function<void(Fixture&)> arrange;
    ScriptMessage message;
    Effects expected;
};

ScriptMessage with(ScriptMessage message, const std::function<void(ScriptMessage&)>& change) {
    change(message);
    return message;
}

Effects played(const std::string& key) {
    Effects e;
    e.previewStops = 1;
    e.openedKeys = {key};
    return e;
}

Effects settingsReply(const json::Value& settings) {
    Effects e;
    e.calls = {PageCalls::playbackSettings(settings)};
    return e;
}

Effects aboutShown() {
    Effects e;
    e.abouts = 1;
    return e;
}

void storePreferences(Fixture& f, std::int64_t startup, std::int64_t maximum) {
    ASSERT_TRUE(PlaybackPreferences::normalized(startup, maximum, EpisodeAdvance::Season)
                    .save(f.host.defaults));
}

const auto nothing = [](Fixture&) {};
const auto cinema = [](Fixture& f) { f.host.cinemaCheck = true; };

std::vector<Case> cases() {
    json::Value numericAction = playBody();
    numericAction["action"] = 3;
    json::Value noTitle = playBody();
    noTitle.erase("title");

    Effects busyCleared;
    busyCleared.webPlaybackBusy = false;
    Effects vpnOpened;
    vpnOpened.vpnRequested = {"NordVPN"};
    Effects vpnMissing;
    vpnMissing.vpnRequested = {"ExpressVPN"};
    vpnMissing.missingAlerts = {"ExpressVPN"};
    Effects vpnFailed;
    vpnFailed.vpnRequested = {"Surfshark"};
    vpnFailed.missingAlerts = {"Surfshark"};

    return {
        {"NumericActionIsAPlayMessage", nothing, fromBackend(numericAction), played("film:12")},
        {"PlayMessage", nothing, fromBackend(playBody()), played("film:12")},
        {"RefusedPlayMessageTouchesNothing", nothing, fromBackend(noTitle), {}},
        {"ShowAbout", nothing, fromBackend({{"action", "showAbout"}}), aboutShown()},
        {"ShowAboutDuringCinemaCheck", cinema, fromBackend({{"action", "showAbout"}}),
         aboutShown()},
        {"SettingsIgnoredDuringCinemaCheck",
         cinema,
         fromBackend({{"action", "getPlaybackSettings"}}),
         {}},
        {"PlayIgnoredDuringCinemaCheck", cinema, fromBackend(playBody()), {}},
        {"GetPlaybackSettingsDefaults", nothing, fromBackend({{"action", "getPlaybackSettings"}}),
         settingsReply(settingsDictionary(1500, 30000, "series"))},
        {"GetPlaybackSettingsStored", [](Fixture& f) { storePreferences(f, 5000, 60000); },
         fromBackend({{"action", "getPlaybackSettings"}}),
         settingsReply(settingsDictionary(5000, 60000, "season"))},
        {"SetPlaybackSettingsEchoesNormalisedValue", nothing,
         fromBackend({{"action", "setPlaybackSettings"},
                      {"settings", {{"startupMs", 2000}, {"maximumMs", 50000}}}}),
         settingsReply(settingsDictionary(1500, 50000, "series"))},
        {"SetPlaybackSettingsLiftsMaximum", nothing,
         fromBackend({{"action", "setPlaybackSettings"},
                      {"settings", settingsDictionary(30000, 15000, "never")}}),
         settingsReply(settingsDictionary(30000, 30000, "never"))},
        {"SetPlaybackSettingsWithoutSettingsStillAnswers",
         [](Fixture& f) { storePreferences(f, 750, 15000); },
         fromBackend({{"action", "setPlaybackSettings"}}),
         settingsReply(settingsDictionary(750, 15000, "season"))},
        {"SetPlaybackSettingsWithMistypedSettingsStillAnswers",
         [](Fixture& f) { storePreferences(f, 750, 15000); },
         fromBackend({{"action", "setPlaybackSettings"}, {"settings", "5000"}}),
         settingsReply(settingsDictionary(750, 15000, "season"))},
        {"DemoPlay", nothing, fromBackend({{"action", "demoPlay"}, {"id", "demo-cinema"}}),
         played("demo-cinema")},
        {"DemoPlayUnknownId",
         nothing,
         fromBackend({{"action", "demoPlay"}, {"id", "film:12"}}),
         {}},
        {"DemoPlayWithoutId", nothing, fromBackend({{"action", "demoPlay"}}), {}},
        {"UpdateActivity", nothing, fromBackend({{"action", "updateActivity"}, {"busy", false}}),
         busyCleared},
        {"UpdateActivityMistypedBusyDropped",
         nothing,
         fromBackend({{"action", "updateActivity"}, {"busy", "false"}}),
         {}},
        {"UpdateActivityNumericBusyDropped",
         nothing,
         fromBackend({{"action", "updateActivity"}, {"busy", 0}}),
         {}},
        {"OpenVpn", nothing, fromBackend({{"action", "openVPN"}, {"provider", "nordvpn"}}),
         vpnOpened},
        {"OpenVpnUpperCaseKeyDoesNothing",
         nothing,
         fromBackend({{"action", "openVPN"}, {"provider", "NORDVPN"}}),
         {}},
        {"OpenVpnMissingApplication", nothing,
         fromBackend({{"action", "openVPN"}, {"provider", "expressvpn"}}), vpnMissing},
        {"OpenVpnLaunchFails", nothing,
         fromBackend({{"action", "openVPN"}, {"provider", "surfshark"}}), vpnFailed},
        {"OpenVpnWithoutProviderDropped", nothing, fromBackend({{"action", "openVPN"}}), {}},
        {"UnknownActionDropped", nothing, fromBackend({{"action", "frobnicate"}}), {}},
        {"ActionMatchIsExact", nothing, fromBackend({{"action", "getplaybacksettings"}}), {}},
        {"UpdateSettingsWithoutAnUpdaterReadFalse",
         nothing,
         fromBackend({{"action", "getUpdateSettings"}}),
         [] {
             Effects e;
             e.calls = {PageCalls::updateSettings(false)};
             return e;
         }()},
        {"PlayFromLocalhostDropped",
         nothing,
         with(fromBackend(playBody()), [](ScriptMessage& m) { m.host = "localhost"; }),
         {}},
        {"AboutFromLocalhostDropped",
         nothing,
         with(fromBackend({{"action", "showAbout"}}),
              [](ScriptMessage& m) { m.host = "localhost"; }),
         {}},
        {"PlayFromOtherPortDropped",
         nothing,
         with(fromBackend(playBody()), [](ScriptMessage& m) { m.port = 8766; }),
         {}},
        {"PlayFromInnerFrameDropped",
         nothing,
         with(fromBackend(playBody()), [](ScriptMessage& m) { m.mainFrame = false; }),
         {}},
        {"AboutFromInnerFrameDropped",
         nothing,
         with(fromBackend({{"action", "showAbout"}}),
              [](ScriptMessage& m) { m.mainFrame = false; }),
         {}},
        {"ProtocolIsNotChecked", nothing,
         with(fromBackend(playBody()), [](ScriptMessage& m) { m.protocol = "https"; }),
         played("film:12")},
        {"ArrayBodyDropped", nothing, fromBackend(json::Value::array({playBody()})), {}},
        {"StringBodyDropped", nothing, fromBackend("showAbout"), {}},
        {"OriginWithoutPortAcceptsPortZero",
         [](Fixture& f) { f.host.originValue = "http://127.0.0.1"; },
         with(fromBackend({{"action", "showAbout"}}), [](ScriptMessage& m) { m.port = 0; }),
         aboutShown()},
        {"OriginWithoutPortRefusesExplicitPort",
         [](Fixture& f) { f.host.originValue = "http://127.0.0.1"; },
         fromBackend({{"action", "showAbout"}}),
         {}},
        {"OriginBeforeBackendStarted",
         [](Fixture& f) { f.host.originValue = "http://127.0.0.1:0"; },
         fromBackend({{"action", "showAbout"}}),
         {}},
    };
}

TEST(PageBridgeDispatchTest, ActionTable) {
    for (const auto& row : cases()) {
        SCOPED_TRACE(row.name);
        Fixture f;
        row.arrange(f);
        f.bridge->handleScriptMessage(row.message);
        expectEffects(effectsOf(f), row.expected);
    }
}

TEST(PageBridgeDispatchTest, SetPlaybackSettingsStoresWhatItAnswers) {
    Fixture f;
    f.bridge->handleScriptMessage(fromBackend(
        {{"action", "setPlaybackSettings"},
         {"settings",
          {{"startupMs", 2500.5}, {"maximumMs", 90000.0}, {"advance", "Season"}, {"extra", 1}}}}));
    json::Value expected = settingsDictionary(1500, 90000, "series");
    EXPECT_EQ(f.stored(), expected);
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0], PageCalls::playbackSettings(expected));
    EXPECT_EQ(f.host.defaults.get(std::string(PlaybackPreferences::storageKey)), expected);
}

TEST(PageBridgeDispatchTest, PlayClosesEveryListedWindowBeforeOpening) {
    Fixture f;
    auto closedA = f.host.listPlayer(false);
    auto closedB = f.host.listPlayer(false);
    auto open = f.host.listPlayer(true);
    f.bridge->handleScriptMessage(fromBackend(playBody()));

    for (const auto& player : {closedA, closedB, open}) {
        EXPECT_EQ(player->closes, 1);
    }
    ASSERT_EQ(f.host.players.size(), 1u);
    EXPECT_EQ(f.host.players[0]->request.key, "film:12");
    EXPECT_EQ(f.host.players[0]->closes, 0);
    EXPECT_EQ(f.host.previewStops, 1);
    // The parsed request carries the page's fields on to the player.
    EXPECT_EQ(f.host.opened.at(0).profile, "p1");
    EXPECT_EQ(f.host.opened.at(0).progressKey, "film:12");
}

TEST(PageBridgeDispatchTest, RefusedPlayMessageKeepsWindowsAndPreview) {
    Fixture f;
    auto open = f.host.listPlayer(true);
    json::Value body = playBody();
    body["key"] = "FILM:12";
    f.bridge->handleScriptMessage(fromBackend(body));
    EXPECT_EQ(open->closes, 0);
    EXPECT_EQ(f.host.players.size(), 1u);
    EXPECT_EQ(f.host.previewStops, 0);
}

NativeMovieRequest seriesRequest() {
    auto request = NativeMovieRequest::parse({{"key", "serie:3:14"},
                                              {"progressKey", "serie:3:14"},
                                              {"title", "Épisode 14"},
                                              {"profile", "p1"},
                                              {"token", "secret"},
                                              {"kind", "serie"},
                                              {"providerId", "prov-\"1\""},
                                              {"accountScope", "scope\n2"}},
                                             "http://127.0.0.1:8765");
    EXPECT_TRUE(request);
    return request.value_or(NativeMovieRequest{});
}

TEST(PageBridgeDispatchTest, NoticesAfterAPlayerWindowClosed) {
    struct Row {
        std::string name;
        bool otherWindowVisible;
        bool series;
        std::vector<PageCall> expected;
    };
    json::Value context = {{"mediaId", "serie:3:14"},
                           {"profile", "p1"},
                           {"providerId", "prov-\"1\""},
                           {"accountScope", "scope\n2"}};
    std::vector<Row> rows = {
        {"RefreshWhenNoWindowVisible", false, false, {PageCalls::refreshLibrary()}},
        {"NoRefreshWhileAnotherWindowVisible", true, false, {}},
        {"SeriesContextWhenNoWindowVisible",
         false,
         true,
         {PageCalls::seriesPlaybackClosed(context)}},
        {"NoSeriesNoticeWhileAnotherWindowVisible", true, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.host.listPlayer(false);
        f.host.listPlayer(row.otherWindowVisible);
        if (row.series) {
            f.bridge->notifySeriesPlaybackClosed(seriesRequest());
        } else {
            f.bridge->refreshLibraryAfterPlayerClosed();
        }
        EXPECT_EQ(f.host.calls, row.expected);
    }
}

TEST(PageBridgeDispatchTest, PageCallsCarryTheirTexts) {
    EXPECT_EQ(PageCalls::refreshLibrary().script,
              "getStatus().then(() => {renderContinue();if(state.route==='direct'&&"
              "lastLiveBrowseId)showLivePreview(lastLiveBrowseId);}).catch(() => {});");
    EXPECT_EQ(PageCalls::refreshLibrary().kind, PageCall::Kind::Evaluate);
    auto series = PageCalls::seriesPlaybackClosed(json::Value::object());
    EXPECT_EQ(series.kind, PageCall::Kind::CallFunction);
    EXPECT_EQ(series.script, "await window.nativeSeriesPlaybackClosed(context)");
    EXPECT_EQ(PageCalls::playbackSettings(json::Value::object()).script,
              "window.nativePlaybackSettings(settings)");
}

TEST(PageBridgeDispatchTest, VpnTable) {
    EXPECT_EQ(VpnApplications::applicationName("expressvpn"), "ExpressVPN");
    EXPECT_EQ(VpnApplications::applicationName("nordvpn"), "NordVPN");
    EXPECT_EQ(VpnApplications::applicationName("surfshark"), "Surfshark");
    EXPECT_EQ(VpnApplications::applicationName("protonvpn"), "ProtonVPN");
    EXPECT_EQ(VpnApplications::applicationName("NordVPN"), std::nullopt);
    EXPECT_EQ(VpnApplications::applicationName(""), std::nullopt);
}

TEST(PageBridgeDispatchTest, LateLaunchFailureAfterBridgeGoneShowsNothing) {
    // A launch that completes after the bridge was destroyed must not reach
    // the host.
    class DeferredApplications : public VpnApplications {
    public:
        explicit DeferredApplications(std::function<void(bool)>& slot) : m_slot(slot) {}
        void open(const std::string&, std::function<void(bool)> done) override {
            m_slot = std::move(done);
        }

    private:
        std::function<void(bool)>& m_slot;
    };
    FakePageBridgeHost host;
    std::function<void(bool)> pending;
    {
        PageBridge bridge(host, std::make_unique<DeferredApplications>(pending));
        bridge.handleScriptMessage(fromBackend({{"action", "openVPN"}, {"provider", "nordvpn"}}));
        ASSERT_TRUE(pending);
    }
    pending(false);
    EXPECT_TRUE(host.missingAlerts.empty());
}

} // namespace
} // namespace aurelune
