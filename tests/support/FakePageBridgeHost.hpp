#pragma once
// A recording stand-in for the application delegate as the page bridge sees
// it, a fake list of installed VPN applications, and page messages from the
// stand-in's origin. Header-only, so that only the test programs that use it
// need the app layer.

#include "app/PageBridgeHost.hpp"
#include "app/ScriptMessage.hpp"
#include "app/VpnApplications.hpp"
#include "support/FakeClock.hpp"
#include "support/TempDir.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace aurelune::testing {

class FakePageBridgeHost : public PageBridgeHost {
public:
    // One listed player window.
    struct Player {
        NativeMovieRequest request;
        bool visible = true;
        int closes = 0;
    };

    std::string originValue = "http://127.0.0.1:8765";
    bool cinemaCheck = false;
    std::vector<PageCall> calls;
    int abouts = 0;
    int previewStops = 0;
    // The live preview: its key while it exists, and what was asked of it.
    std::optional<std::string> previewKey;
    std::vector<std::string> previewLog;
    bool previewStarts = true;
    std::vector<std::shared_ptr<Player>> players;
    // Every player ever listed, closed ones included, in order.
    std::vector<std::shared_ptr<Player>> everyPlayer;
    std::vector<NativeMovieRequest> opened;
    bool webPlaybackBusy = true;
    FakeClock clock;
    // No controller unless a test gives one.
    UpdaterFactory makeUpdater;
    std::unique_ptr<MacUpdates> updatesValue;
    int dictationStarts = 0;
    int dictationStops = 0;
    std::vector<std::string> missingAlerts;
    std::vector<json::Value> televisionSends;
    TempDir folder;
    UserDefaults defaults{folder / "defaults.json"};

    // Lists a window as if an earlier play message had opened it.
    std::shared_ptr<Player> listPlayer(bool visible) {
        auto player = std::make_shared<Player>();
        player->visible = visible;
        players.push_back(player);
        everyPlayer.push_back(player);
        return player;
    }

    const std::string& origin() const override { return originValue; }
    bool cinemaCheckActive() const override { return cinemaCheck; }
    void callPage(const PageCall& call) override { calls.push_back(call); }
    void showAbout() override { ++abouts; }
    void closeAllPlayers() override {
        for (auto& player : players) {
            ++player->closes;
            player->visible = false;
        }
        players.clear();
    }
    void openNativePlayer(const NativeMovieRequest& request) override {
        opened.push_back(request);
        auto player = listPlayer(true);
        player->request = request;
    }
    bool anyPlayerWindowVisible() const override {
        for (const auto& player : players) {
            if (player->visible) {
                return true;
            }
        }
        return false;
    }
    void stopLivePreview() override {
        ++previewStops;
        if (previewKey) {
            previewLog.push_back("stop " + *previewKey);
            previewKey.reset();
        }
    }
    std::optional<std::string> livePreviewKey() const override { return previewKey; }
    bool startLivePreview(const std::string& key) override {
        previewLog.push_back("start " + key);
        if (previewStarts) {
            previewKey = key;
        }
        return previewStarts;
    }
    void updateLivePreview(const json::Value& message) override {
        previewLog.push_back("update " + json::stringAt(message, "key").value_or("?"));
    }
    MacUpdates& updates() override {
        if (!updatesValue) {
            updatesValue = std::make_unique<MacUpdates>(clock, [] { return true; }, makeUpdater);
        }
        return *updatesValue;
    }
    void startDictation() override { ++dictationStarts; }
    void stopDictation() override { ++dictationStops; }
    void setWebPlaybackBusy(bool busy) override { webPlaybackBusy = busy; }
    void sendToTelevision(const json::Value& payload) override {
        televisionSends.push_back(payload);
    }
    UserDefaults& userDefaults() override { return defaults; }
    void showApplicationMissing(const std::string& name) override { missingAlerts.push_back(name); }
};

// A message as the library page at the stand-in's usual origin posts it.
inline ScriptMessage fromBackend(json::Value body, bool mainFrame = true) {
    ScriptMessage message;
    message.mainFrame = mainFrame;
    message.protocol = "http";
    message.host = "127.0.0.1";
    message.port = 8765;
    message.body = std::move(body);
    return message;
}

// Installed applications by display name; true when launching succeeds.
class FakeVpnApplications : public VpnApplications {
public:
    explicit FakeVpnApplications(std::map<std::string, bool> installed)
        : m_installed(std::move(installed)) {}

    void open(const std::string& name, std::function<void(bool)> done) override {
        requested.push_back(name);
        auto found = m_installed.find(name);
        done(found != m_installed.end() && found->second);
    }

    std::vector<std::string> requested;

private:
    std::map<std::string, bool> m_installed;
};

} // namespace aurelune::testing
