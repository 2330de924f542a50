/*
 * Joins three helpers behind one interface for the model, while the accessors give direct access
 * to the same objects. Control comes in through evaluateAssistance and the attach, seek and pause
 * calls; results go back as return values or through the two observe methods. The next-episode
 * offer shares nothing with the other two but the clock.
 */
#pragma once
// The playback aids a player model owns, behind the model's NativeMovieAids
// calls: the diagnostics and the assistance. Calls of aids not built here
// keep the seam's defaults.

#include "platform/Clock.hpp"
#include "player/aids/NextEpisodeOffer.hpp"
#include "player/aids/PlaybackAssistance.hpp"
#include "player/aids/VLCPlaybackDiagnostics.hpp"
#include "player/model/NativeMovieAids.hpp"

#include <memory>

namespace aurelune {

class PlaybackAids : public NativeMovieAids {
public:
    PlaybackAids(Clock& clock, const UserDefaults& defaults);
    ~PlaybackAids() override;

    // These references point into this object and must not be used after it is destroyed.
    VLCPlaybackDiagnostics& diagnostics() { return *m_diagnostics; }
    PlaybackAssistance& assistance() { return m_assistance; }
    NextEpisodeOffer& nextEpisode() { return m_nextEpisode; }

    void resetNextEpisodeOffer() override;
    void cancelNextEpisodeOffer() override;
    void offerNextEpisode(NextEpisodeProposal proposal) override;

    void prepareAssistance(const std::string& key) override;
    void restartAssistanceObservation() override;
    std::optional<PlaybackPreferences> effectivePreferences(bool live) override;
    // An empty result means that the model has nothing to do for this observation.
    std::optional<AssistanceAction> evaluateAssistance(MediaPlayer& player, bool active, bool live,
                                                       double position, double duration) override;
    void clearAssistance() override;
    void resetAssistance() override;
    std::string assistanceMessage() const override;
    sigc::connection
    observeAssistanceMessage(std::function<void(const std::string&)> observer) override;

    void attachDiagnostics(const std::shared_ptr<MediaPlayer>& player, bool local,
                           bool keepCounters) override;
    void detachDiagnostics() override;
    void beginSeek() override;
    void setUserPaused(bool paused) override;
    DiagnosticFlags diagnosticFlags() const override;
    void noteStall() override;
    PlaybackDiagnosticSnapshot diagnosticSnapshot() const override;
    sigc::connection observeDiagnosticSnapshot(
        std::function<void(const PlaybackDiagnosticSnapshot&)> observer) override;
    void refreshDiagnostics() override;

private:
    // Set in the constructor's initialiser list and dereferenced without a check from then on, so
    // it must never become null.
    std::shared_ptr<VLCPlaybackDiagnostics> m_diagnostics;
    PlaybackAssistance m_assistance;
    NextEpisodeOffer m_nextEpisode;
};

} // namespace aurelune
