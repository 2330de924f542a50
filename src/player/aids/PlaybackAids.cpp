#include "player/aids/PlaybackAids.hpp"

namespace aurelune {

PlaybackAids::PlaybackAids(Clock& clock) : m_diagnostics(VLCPlaybackDiagnostics::create(clock)) {}

PlaybackAids::~PlaybackAids() = default;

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
