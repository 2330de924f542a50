#pragma once
// The calls the player model makes into its playback aids: the next-episode
// offer, playback assistance and diagnostics. Each aid takes over its calls
// when it is built; until then these defaults do nothing, so the model
// plays without them. Tests inject their own to script an aid's answers.

#include "player/engine/MediaPlayer.hpp"
#include "player/model/PlaybackDiagnosticSnapshot.hpp"
#include "player/model/PlaybackPreferences.hpp"

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

// What playback assistance asks the model to do about a stall.
enum class AssistanceAction { Reconnect, Reinforce, GiveUp };

// The diagnostics' flags that the model's tick and the assistance read.
struct DiagnosticFlags {
    bool userPaused = false;     // the user (or the model) paused playback
    bool seeking = false;        // a seek is under way
    bool pendingBuffer = false;  // the engine reported an unfilled buffer
};

// The end-of-episode card's content and its two actions. Both actions hold
// the model weakly and act only while the ended episode is still current.
struct NextEpisodeProposal {
    std::string title;
    std::string subtitle;
    std::string artwork;
    bool automatic = false;
    std::function<bool()> automaticAdvanceAllowed;
    std::function<void()> play;
};

class NativeMovieAids {
public:
    virtual ~NativeMovieAids() = default;

    // Next-episode offer.
    virtual void resetNextEpisodeOffer() {}
    // Stops a running countdown to the next episode, keeping the offer.
    virtual void cancelNextEpisodeOffer() {}
    virtual void offerNextEpisode(NextEpisodeProposal /*proposal*/) {}

    // Playback assistance.
    virtual void prepareAssistance(const std::string& /*itemKey*/) {}
    virtual void restartAssistanceObservation() {}
    // The buffering preferences for the next open; nothing means the stored ones.
    virtual std::optional<PlaybackPreferences> effectivePreferences(bool /*live*/) { return {}; }
    virtual std::optional<AssistanceAction> evaluateAssistance(MediaPlayer& /*player*/,
                                                               bool /*active*/, bool /*live*/,
                                                               double /*position*/,
                                                               double /*duration*/) {
        return {};
    }
    virtual void clearAssistance() {}
    virtual void resetAssistance() {}
    // The text shown over the picture while playback resumes; empty for none.
    virtual std::string assistanceMessage() const { return {}; }
    virtual sigc::connection
    observeAssistanceMessage(std::function<void(const std::string&)> /*observer*/) {
        return {};
    }

    // Playback diagnostics. The player is held weakly.
    virtual void attachDiagnostics(const std::shared_ptr<MediaPlayer>& /*player*/, bool /*local*/,
                                   bool /*keepCounters*/) {}
    virtual void detachDiagnostics() {}
    virtual void beginSeek() {}
    // Pausing (true) measures at once; resuming waits for the next measurement.
    virtual void setUserPaused(bool /*paused*/) {}
    virtual DiagnosticFlags diagnosticFlags() const { return {}; }
    // The live recovery took over a stalled stream.
    virtual void noteStall() {}
    // What the diagnostics panel shows, and a fresh measurement for it.
    virtual PlaybackDiagnosticSnapshot diagnosticSnapshot() const { return {}; }
    virtual sigc::connection
    observeDiagnosticSnapshot(std::function<void(const PlaybackDiagnosticSnapshot&)> /*observer*/) {
        return {};
    }
    virtual void refreshDiagnostics() {}
};

} // namespace aurelune
