/*
 * Forwards the model's calls to three helpers: the diagnostics, the assistance and the
 * next-episode offer. Most methods are a single call, so the rules live in the helpers. The
 * helpers meet in evaluateAssistance, where the assistance judges playback with the help of the
 * diagnostics and its verdict is translated into the model's own action type.
 */
#include "player/aids/PlaybackAids.hpp"

namespace aurelune {

PlaybackAids::PlaybackAids(Clock& clock, const UserDefaults& defaults)
    : m_diagnostics(VLCPlaybackDiagnostics::create(clock)), m_assistance(clock, defaults),
      m_nextEpisode(clock) {}

PlaybackAids::~PlaybackAids() = default;

void PlaybackAids::resetNextEpisodeOffer() { m_nextEpisode.reset(); }

// Unlike a reset, this leaves the episode and its action in place, so playNow still works
// afterwards. The offer is marked as cancelled only if a countdown was running.
void PlaybackAids::cancelNextEpisodeOffer() { m_nextEpisode.cancel(); }

void PlaybackAids::offerNextEpisode(NextEpisodeProposal proposal) {
    // The braces fill Episode by position: title, subtitle, artwork. The proposal is this call's
    // own copy, so its strings and callbacks can be moved out.
    m_nextEpisode.offer({std::move(proposal.title), std::move(proposal.subtitle),
                         std::move(proposal.artwork)},
                        proposal.automatic, std::move(proposal.automaticAdvanceAllowed),
                        std::move(proposal.play));
}

void PlaybackAids::prepareAssistance(const std::string& key) { m_assistance.prepare(key); }

void PlaybackAids::restartAssistanceObservation() { m_assistance.restartObservation(); }

std::optional<PlaybackPreferences> PlaybackAids::effectivePreferences(bool live) {
    return m_assistance.effectivePreferences(live);
}

std::optional<AssistanceAction> PlaybackAids::evaluateAssistance(MediaPlayer& player, bool active,
                                                                 bool live, double position,
                                                                 double duration) {
    // The assistance keeps no reference to the diagnostics, so they are handed over on each
    // evaluation.
    auto action = m_assistance.evaluate(player, *m_diagnostics, active, live, position, duration);
    if (!action) {
        return std::nullopt;
    }
    // Without a default label, a compiler's switch warning can point to an action added later; the
    // return after the switch covers a value outside these cases.
    switch (*action) {
    case PlaybackStability::Action::Reconnect:
        return AssistanceAction::Reconnect;
    case PlaybackStability::Action::Reinforce:
        return AssistanceAction::Reinforce;
    case PlaybackStability::Action::GiveUp:
        return AssistanceAction::GiveUp;
    }
    return std::nullopt;
}

void PlaybackAids::clearAssistance() { m_assistance.clear(); }

void PlaybackAids::resetAssistance() { m_assistance.reset(); }

std::string PlaybackAids::assistanceMessage() const { return m_assistance.message(); }

sigc::connection
PlaybackAids::observeAssistanceMessage(std::function<void(const std::string&)> observer) {
    // The caller must keep the connection to stop the observer: destroying a plain
    // sigc::connection does not disconnect it.
    return m_assistance.messageChanged().connect(std::move(observer));
}

void PlaybackAids::attachDiagnostics(const std::shared_ptr<MediaPlayer>& player, bool local,
                                     bool keepCounters) {
    m_diagnostics->attach(player, local, keepCounters);
}

void PlaybackAids::detachDiagnostics() { m_diagnostics->detach(); }

void PlaybackAids::beginSeek() { m_diagnostics->beginSeek(); }

void PlaybackAids::setUserPaused(bool paused) { m_diagnostics->setUserPaused(paused); }

DiagnosticFlags PlaybackAids::diagnosticFlags() const { return m_diagnostics->flags(); }

void PlaybackAids::noteStall() { m_diagnostics->noteStall(); }

PlaybackDiagnosticSnapshot PlaybackAids::diagnosticSnapshot() const {
    return m_diagnostics->snapshot();
}

sigc::connection PlaybackAids::observeDiagnosticSnapshot(
    std::function<void(const PlaybackDiagnosticSnapshot&)> observer) {
    return m_diagnostics->snapshotChanged().connect(std::move(observer));
}

void PlaybackAids::refreshDiagnostics() { m_diagnostics->refresh(); }

} // namespace aurelune
