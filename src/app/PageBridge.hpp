#pragma once
// The native side of the library page's "aureluneNative" messages: it
// accepts only messages from the main frame of the backend origin, runs the
// page's action or play message, and answers through calls into the page.
// It also sends the page its notices after a player window closed.

#include "app/PageBridgeHost.hpp"
#include "app/ScriptMessage.hpp"
#include "app/SearchDictation.hpp"
#include "app/VpnApplications.hpp"
#include "platform/Task.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace aurelune {

class PageBridge {
public:
    explicit PageBridge(PageBridgeHost& host, std::unique_ptr<VpnApplications> applications =
                                                  VpnApplications::installed());
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // Every message of the main web view's pages (ScriptMessageChannel).
    void handleScriptMessage(const ScriptMessage& message);

    // Whether the sender is the main frame of the backend origin: host
    // exactly "127.0.0.1" and the origin's port (0 when it has none).
    static bool acceptsSender(const ScriptMessage& message, std::string_view origin);

    // Whether a page at `uri` may receive calls meant for the backend's page:
    // the origin's scheme, host exactly "127.0.0.1" and the origin's port.
    static bool acceptsPage(std::string_view uri, std::string_view origin);

    // After a player window closed; both do nothing while any listed player
    // window is still visible.
    void refreshLibraryAfterPlayerClosed();
    void notifySeriesPlaybackClosed(const NativeMovieRequest& request);

    // Sends the dictation's text, status and flags to the page.
    void publishVoiceState(const SearchDictation& dictation);

    // Opens the provider's VPN application, or shows the missing-application
    // alert; an unknown provider key does nothing.
    void openVPNApplication(const std::string& provider);

private:
    using Action = void (PageBridge::*)(const json::Value& body);
    struct ActionEntry {
        std::string_view name;
        // Null while the action's feature is not part of the application:
        // the message is then dropped like an unknown action.
        Action run;
    };
    static const std::array<ActionEntry, 13> kActions;

    void dispatch(const json::Value& body);
    void replyPlaybackSettings();
    void getPlaybackSettings(const json::Value& body);
    void setPlaybackSettings(const json::Value& body);
    void demoPlay(const json::Value& body);
    void openVPN(const json::Value& body);
    void getUpdateSettings(const json::Value& body);
    void setAutomaticUpdates(const json::Value& body);
    void checkUpdates(const json::Value& body);
    void updateActivity(const json::Value& body);
    void sendTV(const json::Value& body);
    void voiceStart(const json::Value& body);
    void voiceStop(const json::Value& body);
    void stopLivePreview(const json::Value& body);
    void livePreview(const json::Value& body);
    void playMessage(const json::Value& body);
    void play(const NativeMovieRequest& request);

    PageBridgeHost& m_host;
    std::unique_ptr<VpnApplications> m_applications;
    Lifetime m_lifetime;
};

} // namespace aurelune
