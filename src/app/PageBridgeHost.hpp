#pragma once
// What the page bridge needs of the application delegate: the backend
// origin, calls into the main web view's page, the player windows, the live
// preview, the settings store and a few application-level operations. The
// delegate implements it; tests give a recording fake.

#include "app/MacUpdates.hpp"
#include "app/PageCalls.hpp"
#include "platform/Json.hpp"
#include "platform/UserDefaults.hpp"
#include "player/model/NativeMovieRequest.hpp"

#include <optional>
#include <string>

namespace aurelune {

class PageBridgeHost {
public:
    virtual ~PageBridgeHost() = default;

    // The backend origin, "http://127.0.0.1:<port>" (the check's URL in the
    // cinema layout check).
    virtual const std::string& origin() const = 0;
    // True while the cinema layout check runs: the page's messages are then
    // ignored, "showAbout" excepted.
    virtual bool cinemaCheckActive() const = 0;

    // Issues a call into the main web view's page (PageCalls::run).
    virtual void callPage(const PageCall& call) = 0;

    // The application's About dialog.
    virtual void showAbout() = 0;

    // Closes every listed player window, in list order (closed ones again),
    // then empties the list.
    virtual void closeAllPlayers() = 0;
    // Creates the player window for the request with the current origin, its
    // close callbacks leading to PageBridge::refreshLibraryAfterPlayerClosed
    // and, for a series, PageBridge::notifySeriesPlaybackClosed; lists it,
    // shows it and brings it to the front.
    virtual void openNativePlayer(const NativeMovieRequest& request) = 0;
    // Whether any listed player window is currently visible.
    virtual bool anyPlayerWindowVisible() const = 0;

    // Stops the live preview, if any, and forgets it.
    virtual void stopLivePreview() = 0;
    // The channel of the live preview, while one exists.
    virtual std::optional<std::string> livePreviewKey() const = 0;
    // Makes the preview of a live channel's key (none exists then); false
    // when none can be made of it.
    virtual bool startLivePreview(const std::string& key) = 0;
    // Hands the page's message (the tile's rectangle) to the preview.
    virtual void updateLivePreview(const json::Value& message) = 0;

    // The update controller wrapper, made on first use.
    virtual MacUpdates& updates() = 0;

    // The search dictation. A start has stopped any earlier dictation and
    // shows its preparation when this returns; a stop acts at once.
    virtual void startDictation() = 0;
    virtual void stopDictation() = 0;

    // The page's "something is under way" flag that holds back update prompts.
    virtual void setWebPlaybackBusy(bool busy) = 0;

    // Starts sending the page's payload to a television the user chooses;
    // returns at once, and nothing goes back to the page.
    virtual void sendToTelevision(const json::Value& payload) = 0;

    // The application's settings store (playback preferences).
    virtual UserDefaults& userDefaults() = 0;

    // The missing-application alert, modal on the main window
    // (VpnApplications::showApplicationMissingAlert).
    virtual void showApplicationMissing(const std::string& name) = 0;
};

} // namespace aurelune
