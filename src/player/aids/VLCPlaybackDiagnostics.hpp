#pragma once
// Measures the player a model is using: once a second, on every buffering
// report, on a pause and on demand it reads the player's state, statistics
// and video size and publishes one PlaybackDiagnosticSnapshot. Along the way
// it keeps what no single reading gives: the receive rate, the interruptions
// (stalls after pictures were shown, pauses and seeks excluded) and picture
// losses that carry over when the same item is reopened. The model reads its
// pending-buffer and seek flags for its own decisions.

#include "platform/Clock.hpp"
#include "platform/Published.hpp"
#include "platform/RepeatingTimer.hpp"
#include "platform/ScopedConnection.hpp"
#include "player/aids/PlaybackInterruptions.hpp"
#include "player/aids/PlaybackReadRate.hpp"
#include "player/engine/MediaPlayer.hpp"
#include "player/engine/PictureProgress.hpp"
#include "player/model/NativeMovieAids.hpp"
#include "player/model/PlaybackDiagnosticSnapshot.hpp"

#include <cstdint>
#include <memory>

namespace aurelune {

class VLCPlaybackDiagnostics : public std::enable_shared_from_this<VLCPlaybackDiagnostics> {
    struct Private {};

public:
    static constexpr double kRefreshSeconds = 1.0;

    // Times come from the clock's uptime.
    static std::shared_ptr<VLCPlaybackDiagnostics> create(Clock& clock);
    VLCPlaybackDiagnostics(Private, Clock& clock);
    VLCPlaybackDiagnostics(const VLCPlaybackDiagnostics&) = delete;
    VLCPlaybackDiagnostics& operator=(const VLCPlaybackDiagnostics&) = delete;

    // Starts measuring a new player (held weakly). With keepCounters (the
    // same item again) the interruptions and picture losses go on counting;
    // without, every measure starts at zero.
    void attach(const std::shared_ptr<MediaPlayer>& player, bool local, bool keepCounters);
    // Stops measuring; the snapshot keeps its last values.
    void detach();
    // One measurement, published; nothing without a player with media.
    void refresh();
    void beginSeek();
    // The live recovery took over: the stall counts as an interruption
    // (unless paused or seeking); the next measurement publishes it.
    void noteStall();

    bool userPaused() const { return m_userPaused; }
    // True measures at once; false waits for the next measurement.
    void setUserPaused(bool paused);
    bool seeking() const { return m_seeking; }
    bool pendingBuffer() const { return m_pendingBuffer; }
    DiagnosticFlags flags() const { return {m_userPaused, m_seeking, m_pendingBuffer}; }

    const PlaybackDiagnosticSnapshot& snapshot() const { return m_snapshot.get(); }
    auto& snapshotChanged() { return m_snapshot.signalChanged(); }

    // For tests and the aids that build on these measures.
    bool attached() const { return m_timer != nullptr; }
    int generation() const { return m_generation; }
    const PlaybackInterruptions& interruptions() const { return m_interruptions; }

private:
    double now() const { return m_clock.uptime(); }
    void onBuffering(int generation, float percent);

    Clock& m_clock;
    Published<PlaybackDiagnosticSnapshot> m_snapshot;
    bool m_userPaused = false;
    std::weak_ptr<MediaPlayer> m_player;
    int m_generation = 0;
    PlaybackReadRate m_rate;
    PlaybackInterruptions m_interruptions;
    bool m_pendingBuffer = false;
    bool m_seeking = false;
    // Both counts: a seek ends when either has grown (see PictureProgress).
    PictureCounts m_seekPictures;
    std::uint64_t m_lostBefore = 0;
    std::uint64_t m_lateBefore = 0;
    std::uint64_t m_lastLost = 0;
    std::uint64_t m_lastLate = 0;
    // Last: both go first when the object does, so neither reaches it then.
    ScopedConnection m_observer;
    std::unique_ptr<RepeatingTimer> m_timer;
};

} // namespace aurelune
