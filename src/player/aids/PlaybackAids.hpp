#pragma once
// The playback aids a player model owns, behind the model's NativeMovieAids
// calls: for now the diagnostics. Calls of aids not built here keep the
// seam's defaults.

#include "platform/Clock.hpp"
#include "player/aids/VLCPlaybackDiagnostics.hpp"
#include "player/model/NativeMovieAids.hpp"

#include <memory>

namespace aurelune {

class PlaybackAids : public NativeMovieAids {
public:
    explicit PlaybackAids(Clock& clock);
    ~PlaybackAids() override;

    VLCPlaybackDiagnostics& diagnostics() { return *m_diagnostics; }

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
    std::shared_ptr<VLCPlaybackDiagnostics> m_diagnostics;
};

} // namespace aurelune
