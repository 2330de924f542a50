#pragma once
// The calls the player model makes into its playback aids: the next-episode
// offer, playback assistance, diagnostics and the live status poll, recovery
// and channel list. Each aid takes over its calls when it is built; until
// then these defaults do nothing, so the model plays without them. Tests
// inject their own to script an aid's answers.

#include "player/engine/MediaPlayer.hpp"
#include "player/model/PlaybackPreferences.hpp"

#include <functional>
#include <optional>
#include <string>

namespace aurelune {

// What playback assistance asks the model to do about a stall.
enum class AssistanceAction { Reconnect, Reinforce, GiveUp };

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

    // Playback diagnostics.
    virtual void attachDiagnostics(MediaPlayer& /*player*/, bool /*local*/, bool /*keepCounters*/) {
    }
    virtual void detachDiagnostics() {}
    virtual void beginSeek() {}

    // Live status poll, live recovery and the channel list.
    virtual void startLiveStatus() {}
    // Returns whether a recovery took the stream over; without one the tick
    // goes on to its own failure texts and time-outs.
    virtual bool startLiveRecovery() { return false; }
    virtual void loadChannels() {}
};

} // namespace aurelune
