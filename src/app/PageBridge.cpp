/*
 * Checks messages from the library page and carries them out through the host. A message goes from
 * handleScriptMessage, which tests the sender and the cinema check, to dispatch, which picks a
 * handler from kActions or, when there is no action, treats the body as a play request. Handlers
 * keep no state of their own: settings, players, preview and dictation are reached through m_host,
 * and answers go back as PageCalls values. The notices after a closed player are called from
 * outside and wait until no player window is visible.
 */
#include "app/PageBridge.hpp"

#include "player/model/ItemKey.hpp"
#include "player/model/PlaybackPreferences.hpp"

#include <glib.h>

#include <algorithm>

namespace aurelune {

namespace {

// Compared as text, so "localhost" is refused although it usually names the same machine.
constexpr std::string_view kRequiredHost = "127.0.0.1";

// The port of an origin URL: 0 when it has none, nullopt when the URL does
// not parse (then no sender matches).
std::optional<int> originPort(std::string_view origin) {
    // GLib needs a terminated string, which a string_view does not promise, hence the copy.
    std::string text(origin);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return std::nullopt;
    }
    int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    return port > 0 ? port : 0;
}

} // namespace

// Compared in this order; the first equal name runs.
const std::array<PageBridge::ActionEntry, 13> PageBridge::kActions{{
    {"getPlaybackSettings", &PageBridge::getPlaybackSettings},
    {"setPlaybackSettings", &PageBridge::setPlaybackSettings},
    {"demoPlay", &PageBridge::demoPlay},
    {"openVPN", &PageBridge::openVPN},
    {"getUpdateSettings", &PageBridge::getUpdateSettings},
    {"setAutomaticUpdates", &PageBridge::setAutomaticUpdates},
    {"checkUpdates", &PageBridge::checkUpdates},
    {"updateActivity", &PageBridge::updateActivity},
    {"sendTV", &PageBridge::sendTV},
    {"voiceStart", &PageBridge::voiceStart},
    {"voiceStop", &PageBridge::voiceStop},
    {"stopLivePreview", &PageBridge::stopLivePreview},
    {"livePreview", &PageBridge::livePreview},
}};

PageBridge::PageBridge(PageBridgeHost& host, std::unique_ptr<VpnApplications> applications)
    : m_host(host), m_applications(std::move(applications)) {}

bool PageBridge::acceptsSender(const ScriptMessage& message, std::string_view origin) {
    if (!message.mainFrame || message.host != kRequiredHost) {
        return false;
    }
    // An origin that does not parse yields nullopt and refuses the sender, even one whose port is
    // 0.
    auto port = originPort(origin);
    return port && message.port == *port;
}

bool PageBridge::acceptsPage(std::string_view uri, std::string_view origin) {
    auto parse = [](std::string_view text) {
        return g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
    };
    GUri* page = parse(uri);
    GUri* backend = parse(origin);
    bool accepted = page && backend && g_strcmp0(g_uri_get_host(page), "127.0.0.1") == 0 &&
                    g_ascii_strcasecmp(g_uri_get_scheme(page), g_uri_get_scheme(backend)) == 0 &&
                    std::max(g_uri_get_port(page), 0) == std::max(g_uri_get_port(backend), 0);
    if (page) {
        g_uri_unref(page);
    }
    if (backend) {
        g_uri_unref(backend);
    }
    return accepted;
}

void PageBridge::handleScriptMessage(const ScriptMessage& message) {
    // The sender is tested before anything in the body is read; a body that is not a JSON object
    // is dropped without an answer.
    if (!acceptsSender(message, m_host.origin()) || !message.body.is_object()) {
        return;
    }
    // Handled ahead of the cinema check and outside kActions, because About must still open while
    // that check runs.
    if (json::stringAt(message.body, "action") == "showAbout") {
        m_host.showAbout();
        return;
    }
    if (m_host.cinemaCheckActive()) {
        return;
    }
    dispatch(message.body);
}

void PageBridge::dispatch(const json::Value& body) {
    // A body without a readable action is taken as a play request. One with an unknown action
    // falls through the loop and is dropped, never played.
    auto action = json::stringAt(body, "action");
    if (!action) {
        playMessage(body);
        return;
    }
    for (const auto& entry : kActions) {
        if (entry.name == *action) {
            if (entry.run) {
                (this->*entry.run)(body);
            }
            return;
        }
    }
}

void PageBridge::replyPlaybackSettings() {
    // Loaded afresh for each reply, so the page gets the stored values and not the ones it just
    // sent.
    auto stored = PlaybackPreferences::load(m_host.userDefaults());
    m_host.callPage(PageCalls::playbackSettings(stored.dictionaryRepresentation()));
}

void PageBridge::getPlaybackSettings(const json::Value&) {
    replyPlaybackSettings();
}

void PageBridge::setPlaybackSettings(const json::Value& body) {
    if (const auto* settings = json::objectAt(body, "settings")) {
        // A failed write leaves the previous value stored; the reply below
        // reads the store again, so the page sees what is really kept.
        PlaybackPreferences::fromDictionary(*settings).save(m_host.userDefaults());
    }
    replyPlaybackSettings();
}

void PageBridge::demoPlay(const json::Value& body) {
    auto id = json::stringAt(body, "id");
    if (!id) {
        return;
    }
    // An id for which no demo request can be built leaves the current players and preview
    // untouched, since play is not reached.
    if (auto request = NativeMovieRequest::demo(*id)) {
        play(*request);
    }
}

void PageBridge::openVPN(const json::Value& body) {
    if (auto provider = json::stringAt(body, "provider")) {
        openVPNApplication(*provider);
    }
}

void PageBridge::getUpdateSettings(const json::Value&) {
    m_host.callPage(PageCalls::updateSettings(m_host.updates().automaticUpdates()));
}

void PageBridge::setAutomaticUpdates(const json::Value& body) {
    if (auto enabled = json::boolAt(body, "enabled")) {
        m_host.updates().setAutomaticUpdates(*enabled);
    }
    // Always answered, with what the updater holds now.
    m_host.callPage(PageCalls::updateSettings(m_host.updates().automaticUpdates()));
}

void PageBridge::checkUpdates(const json::Value&) {
    // The busy flag holds back update prompts, so it is lowered before the check is started.
    m_host.setWebPlaybackBusy(false);
    m_host.updates().checkForUpdates();
}

void PageBridge::updateActivity(const json::Value& body) {
    if (auto busy = json::boolAt(body, "busy")) {
        m_host.setWebPlaybackBusy(*busy);
    }
}

void PageBridge::voiceStart(const json::Value&) {
    m_host.startDictation();
}

void PageBridge::voiceStop(const json::Value&) {
    m_host.stopDictation();
}

void PageBridge::publishVoiceState(const SearchDictation& dictation) {
    // The text is the user's speech: it travels as a JSON value only.
    m_host.callPage(PageCalls::voiceUpdate(dictation.text(), dictation.status(),
                                           dictation.listening(), dictation.preparing()));
}

void PageBridge::stopLivePreview(const json::Value&) {
    m_host.stopLivePreview();
}

void PageBridge::livePreview(const json::Value& body) {
    // The whole key: "live:1\n" is no channel.
    auto key = json::stringAt(body, "key");
    if (!key || !isLiveChannelKey(*key)) {
        return;
    }
    // A repeated message for the channel already shown skips the restart and only passes on the
    // new rectangle. Changing from "live:1" to "live:2" stops the first preview and then starts
    // the second.
    if (m_host.livePreviewKey() != *key) {
        // At most one preview: the old one goes before the new one is made.
        m_host.stopLivePreview();
        // When no preview can be made the old one is already gone, and the message is not
        // forwarded because nothing could receive it.
        if (!m_host.startLivePreview(*key)) {
            return;
        }
    }
    m_host.updateLivePreview(body);
}

void PageBridge::playMessage(const json::Value& body) {
    if (auto request = NativeMovieRequest::parse(body, m_host.origin())) {
        play(*request);
    }
}

void PageBridge::play(const NativeMovieRequest& request) {
    // The preview and the old player windows go before the new window is opened; closeAllPlayers
    // empties the list, so calling it afterwards would close the new window too.
    m_host.stopLivePreview();
    m_host.closeAllPlayers();
    m_host.openNativePlayer(request);
}

void PageBridge::refreshLibraryAfterPlayerClosed() {
    // With two windows open, closing the first sends nothing; the refresh goes out when the last
    // visible one has closed.
    if (m_host.anyPlayerWindowVisible()) {
        return;
    }
    m_host.callPage(PageCalls::refreshLibrary());
}

void PageBridge::notifySeriesPlaybackClosed(const NativeMovieRequest& request) {
    if (m_host.anyPlayerWindowVisible()) {
        return;
    }
    // The page knows the progress key as "mediaId"; these four names are what its handler
    // receives.
    json::Value context = {{"mediaId", request.progressKey},
                           {"profile", request.profile},
                           {"providerId", request.providerId},
                           {"accountScope", request.accountScope}};
    m_host.callPage(PageCalls::seriesPlaybackClosed(context));
}

void PageBridge::openVPNApplication(const std::string& provider) {
    auto name = VpnApplications::applicationName(provider);
    if (!name || !m_applications) {
        return;
    }
    // The answer may come after this call has returned or the bridge is gone. The name is
    // therefore captured by value, and the weak lifetime is tested before m_host is reached
    // through this.
    m_applications->open(*name, [this, alive = m_lifetime.weak(), name = *name](bool opened) {
        if (!opened && !alive.expired()) {
            m_host.showApplicationMissing(name);
        }
    });
}

void PageBridge::sendTV(const json::Value& body) {
    // The payload's keys belong to the page and the television: passed on as they are.
    if (const auto* payload = json::objectAt(body, "payload")) {
        m_host.sendToTelevision(*payload);
    }
}

} // namespace aurelune
