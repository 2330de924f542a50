// The periodic tick and the episode operations.
#include "platform/UserDefaults.hpp"
#include "player/model/NativeMovieModel.hpp"
#include "player/model/VideoOutputStarted.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace aurelune {

namespace {

constexpr double maximumStreamStep = 0.75;
constexpr double pictureFreshness = 1.5;
constexpr double liveFrozenLimit = 15;
constexpr double liveStableAfter = 30;
constexpr double saveInterval = 15;
constexpr double endMargin = 2;
// How far short of the asked start time the engine may begin on its own.
constexpr double replaySkipTolerance = 1.0;
// How long a seek to the start time may take before the picture is trusted.
constexpr double replaySkipSeekWait = 2.0;

} // namespace

void NativeMovieModel::tick() {
    if (m_stopped) {
        return;
    }
    // Keeps the model alive through a pass that may reopen or seek.
    auto self = shared_from_this();
    auto player = m_player.get();
    if (!player) {
        return;
    }
    const double seconds = static_cast<double>(player->timeMs()) / 1000.0;
    const double previous = std::exchange(m_previousVideoSeconds, seconds);

    updatePosition(*player, seconds);

    const double length = static_cast<double>(player->lengthMs()) / 1000.0;
    if (length > 0 && !m_compatibleStream && !m_request.get().isReplay()) {
        m_duration.set(length);
    }

    if (detectStart(*player, previous, seconds)) {
        return;
    }
    if (m_started && m_pendingReplaySkip) {
        settleReplaySkip(*player, seconds);
    }
    if (applyAssistance(*player)) {
        return;
    }

    const auto& request = m_request.get();
    const double t = now();
    if (request.isReplay() && !m_replayTriedAlternative && !m_compatibleStream && !m_started &&
        (player->state() == PlayerState::Failed ||
         t - m_opened > std::max(8.0, startupSeconds() + 5))) {
        m_replayTriedAlternative = true;
        m_replayAlternative = !m_replayAlternative;
        open();
        return;
    }
    if (watchLive(*player)) {
        return;
    }

    if (!m_request.get().isLive()) {
        m_paused.set(!player->isPlaying() && !m_loading);
    }
    m_audio.set(player->audioTrackNames());
    m_subtitles.set(player->subtitleTrackNames());

    if (player->state() == PlayerState::Failed) {
        m_error.set("La vidéo ne peut pas être ouverte. Réessayez.");
        m_loading.set(false);
    }
    if (m_loading && t - m_opened > std::max(30.0, startupSeconds() + 15)) {
        m_error.set("Le flux met trop de temps à répondre. Réessayez.");
        m_loading.set(false);
        // The engine's stop blocks (seconds for HLS): never on the main thread.
        player->stopAsync();
    }

    if (finishItem()) {
        return;
    }
    if (t - m_lastSave >= saveInterval) {
        saveProgress();
    }
}

void NativeMovieModel::updatePosition(MediaPlayer& player, double seconds) {
    const double t = now();
    if (m_request.get().isReplay()) {
        auto pictures = player.statistics().displayedPictures;
        bool advanced = m_lastPictureCount < pictures;
        m_position.set(m_replayClock.advance(advanced, player.isPlaying(), seconds, m_duration,
                                             t - m_streamTick));
        m_streamTick = t;
        m_lastPictureCount = pictures;
        return;
    }
    if (!m_compatibleStream) {
        // While a resume is pending the engine's time is not the position yet.
        if (seconds >= 0 && player.state() != PlayerState::Ended && !m_assistedResumeTarget) {
            m_position.set(seconds);
        }
        return;
    }
    // The compatible stream starts at streamOffset and its engine time
    // restarts at 0; count what was played, with the engine as a floor.
    auto pictures = player.statistics().displayedPictures;
    if (m_lastPictureCount < pictures) {
        m_lastFrameAt = t;
    }
    if (pictures != 0 && player.isPlaying() && t - m_lastFrameAt < pictureFreshness) {
        m_streamElapsed += std::clamp(t - m_streamTick, 0.0, maximumStreamStep);
    }
    m_streamElapsed = std::max(m_streamElapsed, std::max(seconds, 0.0));
    m_position.set(m_streamElapsed + m_streamOffset);
    m_streamTick = t;
    m_lastPictureCount = pictures;
}

bool NativeMovieModel::detectStart(MediaPlayer& player, double previousSeconds, double seconds) {
    const auto& request = m_request.get();
    const auto pictures = player.statistics().displayedPictures;
    const auto size = player.videoSize();
    const bool filmOrEpisode = request.kind == "film" || request.kind == "serie";
    const bool advancing = previousSeconds > 0 && previousSeconds < seconds;
    if (!videoOutputStarted(player.hasVideoOutput(), pictures, filmOrEpisode, player.isPlaying(),
                            advancing, size.width, size.height)) {
        return false;
    }
    m_loading.set(false);
    m_started = true;
    if (!m_aids->diagnosticFlags().pendingBuffer && player.isPlaying()) {
        m_stableTracks = PlaybackTrackRestore::capture(player);
    }
    if (m_assistedResumeTarget) {
        // The target is used up only by a seek that is carried out. While the
        // duration is still unknown a seek would be ignored; the target then
        // waits for it, since losing it would let the next report overwrite
        // the stored position with the engine's start.
        double target = *m_assistedResumeTarget;
        m_position.set(target);
        if (m_duration > 0 && seek(target)) {
            m_assistedResumeTarget.reset();
            return true;
        }
    }
    if (m_restoreTracks) {
        m_restoreTracks->apply(player);
        m_restoreTracks.reset();
    }
    if (request.isLive()) {
        m_livePlayed = true;
        m_recoveryText.set("");
        const auto counts = PictureCounts::of(player);
        if (picturesAdvanced(m_livePictures, counts)) {
            m_lastFrameAt = now();
        }
        m_livePictures = counts;
        if (now() - m_stableSince > liveStableAfter) {
            m_liveRecovery.clearAttempts();
        }
    }
    if (m_pauseAfterOpening) {
        m_pauseAfterOpening = false;
        m_aids->setUserPaused(true);
        player.setPause(true);
    }
    return false;
}

void NativeMovieModel::settleReplaySkip(MediaPlayer& player, double seconds) {
    // libVLC may not carry out the start time: it drops it on a stream it
    // cannot seek, and a TS over HTTP has no length to seek by time in.
    const double skip = *m_pendingReplaySkip;
    const double minute = m_request.get().start - skip;
    const bool reached = seconds + replaySkipTolerance >= skip;
    if (reached && !m_replaySkipSeekedAt && seconds > skip + replaySkipTolerance) {
        // Far past the start by itself: the engine's time is not counted
        // from the minute, so the clock that began at the start is kept.
        m_pendingReplaySkip.reset();
        return;
    }
    if (!reached) {
        if (!m_replaySkipSeekedAt && player.isSeekable()) {
            m_replaySkipSeekedAt = now();
            const double span = m_duration - minute;
            if (player.lengthMs() <= 0 && span > skip) {
                player.setPositionFraction(skip / span);
            } else {
                player.setTimeMs(std::llround(skip * 1000));
            }
            return;
        }
        if (m_replaySkipSeekedAt && now() - *m_replaySkipSeekedAt < replaySkipSeekWait) {
            return;
        }
    }
    // Count from what is on screen, so that the time line and the saved
    // position match the picture: the engine may begin a little short of
    // the start, the clock ran on while our seek was under way, and a seek
    // by share lands only near its target.
    m_pendingReplaySkip.reset();
    const double upper = std::max(m_duration.get(), 0.0);
    m_replayClock.position = std::clamp(minute + std::max(seconds, 0.0), 0.0, upper);
    m_replayClock.correction = seconds - m_replayClock.position;
    m_replayClock.lead = 0;
    m_position.set(m_replayClock.position);
}

bool NativeMovieModel::applyAssistance(MediaPlayer& player) {
    const auto& request = m_request.get();
    const bool live = request.isLive();
    const auto flags = m_aids->diagnosticFlags();
    const bool active = !flags.userPaused && !flags.seeking && !m_ended &&
                        m_error.get().empty() && (!live || !m_recoveryTask);
    auto action = m_aids->evaluateAssistance(player, active, live, m_position, m_duration);
    if (!action) {
        return false;
    }
    if (*action == AssistanceAction::GiveUp) {
        saveProgress();
        player.setPause(true);
        m_paused.set(true);
        m_loading.set(false);
        m_error.set("La vidéo reste interrompue. Votre position est conservée. Vous pouvez "
                    "réessayer ou revenir à la fiche.");
        return false;
    }
    // Reconnect or reinforce (the assistance's preferences differ).
    m_restoreTracks = m_stableTracks;
    saveProgress();
    const double position = m_position;
    const bool replay = request.isReplay();
    updateRequest([&](NativeMovieRequest& next) {
        next.start = live ? 0 : position;
        next.duration = m_duration;
    });
    // A replay or a compatible stream reopens at the position itself; a
    // pending seek target would make its first picture reopen once more.
    if (live || replay || m_compatibleStream) {
        m_assistedResumeTarget.reset();
    } else {
        m_assistedResumeTarget = position;
    }
    open();
    return true;
}

bool NativeMovieModel::watchLive(MediaPlayer& player) {
    if (!m_request.get().isLive() || m_recoveryTask || !m_error.get().empty()) {
        return false;
    }
    const double t = now();
    const auto state = player.state();
    bool failing = state == PlayerState::Failed;
    if (!failing && !m_paused) {
        failing = (m_started && state == PlayerState::Ended) ||
                  (m_loading && t - m_opened > std::max(20.0, startupSeconds() + 15)) ||
                  (m_started && t - m_lastFrameAt > liveFrozenLimit);
    }
    if (failing) {
        startLiveRecovery();
    }
    return failing;
}

bool NativeMovieModel::finishItem() {
    const auto player = m_player.get();
    const double duration = m_duration;
    if (!m_started || m_ended || player->state() != PlayerState::Ended || !(duration > 0) ||
        !(m_position >= duration - endMargin)) {
        return false;
    }
    m_ended = true;
    m_position.set(duration);
    saveProgress();
    m_aids->clearAssistance();

    auto index = currentEpisodeIndex();
    const auto& episodes = m_request.get().episodes;
    if (!index || *index + 1 >= episodes.size()) {
        return true;
    }
    const NativeEpisode next = episodes[*index + 1];
    const std::string key = m_request.get().progressKey;
    const std::size_t current = *index;
    std::weak_ptr<NativeMovieModel> weak = weak_from_this();

    NextEpisodeProposal proposal;
    proposal.title = next.title;
    proposal.artwork = next.artwork;
    proposal.automatic = isAutomaticAdvanceAllowed(key, current, next);
    proposal.automaticAdvanceAllowed = [weak, key, current, next] {
        auto model = weak.lock();
        return model && model->isAutomaticAdvanceAllowed(key, current, next);
    };
    proposal.play = [weak, key] {
        if (auto model = weak.lock()) {
            model->playNextIfEnded(key);
        }
    };
    m_aids->offerNextEpisode(std::move(proposal));
    return true;
}

std::optional<std::size_t> NativeMovieModel::currentEpisodeIndex() const {
    const auto& request = m_request.get();
    for (std::size_t i = 0; i < request.episodes.size(); ++i) {
        if (request.episodes[i].key == request.progressKey) {
            return i;
        }
    }
    return std::nullopt;
}

void NativeMovieModel::playEpisode(int offset) {
    if (m_stopped) {
        return;
    }
    auto index = currentEpisodeIndex();
    if (!index) {
        return;
    }
    const auto& episodes = m_request.get().episodes;
    const auto target = static_cast<long long>(*index) + offset;
    if (target < 0 || target >= static_cast<long long>(episodes.size())) {
        return;
    }
    const NativeEpisode episode = episodes[static_cast<std::size_t>(target)];
    saveProgress();
    m_assistedResumeTarget.reset();
    m_restoreTracks.reset();
    updateRequest([&](NativeMovieRequest& next) {
        next.key = episode.key;
        next.progressKey = episode.key;
        next.title = episode.title;
        next.start = 0;
        next.duration = 0;
    });
    m_compatibleStream = false;
    m_replayAlternative = false;
    open();
}

bool NativeMovieModel::isAutomaticAdvanceAllowed(const std::string& key, std::size_t index,
                                                 const NativeEpisode& next) const {
    const auto& request = m_request.get();
    if (request.progressKey != key || index >= request.episodes.size()) {
        return false;
    }
    if (!m_services.applicationIsActive || !m_services.applicationIsActive()) {
        return false;
    }
    if (!m_windowActive || !m_error.get().empty()) {
        return false;
    }
    // Read afresh: the user may have changed the rule while this episode played.
    auto preferences = PlaybackPreferences::load(m_services.defaults);
    return allowsNext(preferences.advance(), request.episodes[index].season, next.season);
}

void NativeMovieModel::playNextIfEnded(const std::string& key) {
    if (m_request.get().progressKey == key && m_ended) {
        playEpisode(+1);
    }
}

} // namespace aurelune
