// What the user or a caller asks of the model: seek, play/pause, retry,
// stop, and the progress reports.
#include "platform/Sleep.hpp"
#include "player/engine/PictureProgress.hpp"
#include "player/model/NativeMovieModel.hpp"

#include <algorithm>
#include <cmath>

namespace aurelune {

namespace {

constexpr double seekCheckDelay = 3;
constexpr double seekTolerance = 6;
constexpr double minimumSavedPosition = 15;
// The engine keeps its time in milliseconds in a signed 32-bit integer.
constexpr double engineTimeLimitMs = 2147483647.0;

} // namespace

bool NativeMovieModel::seek(double target) {
    if (m_stopped) {
        return false;
    }
    // Also for a seek that is then ignored: the user moved.
    m_aids->resetNextEpisodeOffer();
    m_aids->beginSeek();
    const double duration = m_duration;
    if (!std::isfinite(target) || !(duration > 0) || m_request.get().isLive()) {
        return false;
    }
    target = std::max(std::min(target, duration - 1), 0.0);
    target = std::min(target, engineTimeLimitMs / 1000.0);
    m_seekTask.cancel();

    if (m_request.get().isReplay()) {
        m_pauseAfterOpening = m_paused;
        updateRequest([&](NativeMovieRequest& next) {
            next.start = target;
            next.duration = duration;
        });
        m_compatibleStream = false;
        m_replayAlternative = true;
        m_replayTriedAlternative = false;
        open();
        return true;
    }

    auto player = m_player.get();
    if (!m_compatibleStream && player->isSeekable()) {
        const auto pictures = PictureCounts::of(*player);
        player->setTimeMs(static_cast<std::int64_t>(target * 1000));
        m_seekTask = spawn(verifySeek(player, target, pictures), weak_from_this());
        return true;
    }
    reopenCompatible(target);
    return true;
}

Task<void> NativeMovieModel::verifySeek(std::shared_ptr<MediaPlayer> seeked, double target,
                                        PictureCounts picturesAtSeek) {
    // The task holds the model weakly: it is dropped when the model goes or
    // the task is cancelled, so `this` is valid after the sleep.
    co_await sleepFor(m_services.clock, seekCheckDelay);
    if (m_player.get() != seeked) {
        co_return;
    }
    const double time = static_cast<double>(seeked->timeMs()) / 1000.0;
    if (std::abs(time - target) > seekTolerance) {
        reopenCompatible(target);
        co_return;
    }
    if (m_paused) {
        co_return;
    }
    if (!seeked->hasMedia() || !picturesAdvanced(picturesAtSeek, PictureCounts::of(*seeked))) {
        reopenCompatible(target);
    }
}

void NativeMovieModel::reopenCompatible(double at) {
    if (m_stopped) {
        return;
    }
    if (m_request.get().testURL) {
        return;
    }
    m_pauseAfterOpening = m_paused;
    m_restoreTracks = PlaybackTrackRestore::capture(*m_player.get());
    const double duration = m_duration;
    updateRequest([&](NativeMovieRequest& next) {
        next.start = at;
        next.duration = duration;
    });
    m_compatibleStream = true;
    open();
}

void NativeMovieModel::togglePlayPause() {
    if (m_stopped) {
        return;
    }
    if (m_ended) {
        const double duration = m_duration;
        updateRequest([&](NativeMovieRequest& next) {
            next.start = 0;
            next.duration = duration;
        });
        open();
        return;
    }
    m_aids->resetNextEpisodeOffer();
    auto player = m_player.get();
    const bool pausing = player->isPlaying();
    m_aids->setUserPaused(pausing);
    if (pausing) {
        player->setPause(true);
        saveProgress();
    } else {
        m_lastFrameAt = now();
        m_stableSince = now();
        player->play();
    }
    // The engine applies pause and play later; reading it back now would
    // give the old state.
    m_paused.set(pausing);
}

void NativeMovieModel::retryPlayback() {
    if (m_stopped) {
        return;
    }
    m_aids->resetAssistance();
    m_recoveryTask.cancel();
    m_recoveryTask = {};
    m_recoveryText.set("");
    m_liveRecovery.reset();
    m_livePlayed = false;
    m_lastLiveFailure.clear();
    const bool live = m_request.get().isLive();
    const double position = m_position;
    updateRequest([&](NativeMovieRequest& next) { next.start = live ? 0 : position; });
    if (m_request.get().isReplay()) {
        m_compatibleStream = false;
        m_replayAlternative = true;
        m_replayTriedAlternative = false;
    }
    open();
}

void NativeMovieModel::stopPlayback() {
    if (m_stopped) {
        return;
    }
    m_aids->clearAssistance();
    m_restoreTracks.reset();
    m_assistedResumeTarget.reset();
    m_aids->resetNextEpisodeOffer();
    m_aids->detachDiagnostics();

    m_statusTask.cancel();
    m_statusTask = {};
    m_recoveryTask.cancel();
    m_recoveryTask = {};
    m_channelsTask.cancel();
    m_seekTask.cancel();

    saveProgress();
    // A stopped model plays no more: later calls (a closure of the
    // next-episode offer, a self-check) find it finished.
    m_stopped = true;
    m_timer.reset();
    if (auto player = m_player.get()) {
        releasePlayerInBackground(player);
    }
}

void NativeMovieModel::saveProgress() {
    if (m_stopped) {
        return;
    }
    const auto& request = m_request.get();
    const double position = m_position;
    const double duration = m_duration;
    if (!request.savesProgress() || !(duration > 0) || !std::isfinite(duration) ||
        !std::isfinite(position) || position < minimumSavedPosition) {
        return;
    }
    if (request.isReplay() && (!m_started || position > duration)) {
        return;
    }
    auto address = backendAddress("api/progress");
    if (!address) {
        return;
    }
    // A token that cannot be a header value would break the request: skip it.
    auto http = ProgressReporter::makeRequest(*address, m_origin, request, position, duration);
    if (!http) {
        return;
    }
    m_lastSave = now();
    m_progress.send(std::move(*http));
}

void NativeMovieModel::selectAudioTrack(std::size_t position) {
    if (const auto& player = m_player.get(); player && !m_stopped) {
        player->selectAudioTrack(position);
    }
}

void NativeMovieModel::selectSubtitleTrack(std::optional<std::size_t> position) {
    if (const auto& player = m_player.get(); player && !m_stopped) {
        player->selectSubtitleTrack(position);
    }
}

void NativeMovieModel::cancelNextEpisodeOffer() {
    m_aids->cancelNextEpisodeOffer();
}

} // namespace aurelune
