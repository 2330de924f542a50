#pragma once
// The native side's player: one per player window and one per live preview.
// It owns one media player at a time, builds the item's backend address,
// follows playback with a 0.5 s tick, carries out the user's seek, pause,
// retry and stop, and reports progress to the backend. Everything runs on
// the main context; tasks and the timer hold the model weakly.

#include "platform/Clock.hpp"
#include "platform/Published.hpp"
#include "platform/RepeatingTimer.hpp"
#include "platform/Task.hpp"
#include "platform/Json.hpp"
#include "player/model/LivePlaybackRecovery.hpp"
#include "player/model/LiveZapping.hpp"
#include "player/engine/MediaPlayer.hpp"
#include "player/engine/PictureProgress.hpp"
#include "player/model/NativeMovieAids.hpp"
#include "player/model/NativeMovieRequest.hpp"
#include "player/model/PlaybackPreferences.hpp"
#include "player/model/PlaybackTrackRestore.hpp"
#include "player/model/ProgressReporter.hpp"
#include "player/model/ReplayClock.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

class HttpClient;
class UserDefaults;

// What a model needs from the application; all of it outlives the model.
struct NativeMovieServices {
    Clock& clock;
    HttpClient& http; // the loopback session to the backend
    UserDefaults& defaults;
    MediaPlayerFactory& players;
    std::function<bool()> applicationIsActive;
};

class NativeMovieModel : public std::enable_shared_from_this<NativeMovieModel> {
    struct Private {};

public:
    // Creates the model and opens the request at once (a live request
    // without a test address also starts its channel list). The owner calls
    // stopPlayback() before letting the model go.
    static std::shared_ptr<NativeMovieModel> create(NativeMovieRequest request, std::string origin,
                                                    NativeMovieServices services,
                                                    std::unique_ptr<NativeMovieAids> aids = {});
    NativeMovieModel(Private, NativeMovieRequest request, std::string origin,
                     NativeMovieServices services, std::unique_ptr<NativeMovieAids> aids);
    NativeMovieModel(const NativeMovieModel&) = delete;
    NativeMovieModel& operator=(const NativeMovieModel&) = delete;

    // (Re)opens the request as it now stands with a new player.
    void open();
    // One pass of the periodic tick; run by the model's timer.
    void tick();

    // Returns whether the seek was carried out (a reopen counts); it is
    // ignored for a non-finite target, an unknown duration and live items.
    bool seek(double target);
    void togglePlayPause();
    void retryPlayback();
    // Saves progress, stops the timer and releases the player. The published
    // fields keep their values; pendingProgress() is the last report.
    void stopPlayback();
    void reopenCompatible(double at);
    // The one way into a live recovery (the tick's watchdog, the status
    // poll): stops the player and asks the backend what failed. Does nothing
    // while a recovery is under way.
    void startLiveRecovery();
    void saveProgress();

    // The current player's tracks, chosen by position in audio()/subtitles().
    void selectAudioTrack(std::size_t position);
    void selectSubtitleTrack(std::optional<std::size_t> position);

    // Channel changes of a live item, through the backend's channel list
    // for the page's live filters: -1 the previous channel, +1 the next.
    bool canZap() const;
    void zap(int offset);

    // The player window lost the focus: no automatic next episode then.
    void cancelNextEpisodeOffer();

    std::optional<std::size_t> currentEpisodeIndex() const;
    void playEpisode(int offset);
    bool isAutomaticAdvanceAllowed(const std::string& key, std::size_t index,
                                   const NativeEpisode& next) const;
    void playNextIfEnded(const std::string& key);

    // Published state: observe through the signals; only the model sets it.
    const std::shared_ptr<MediaPlayer>& player() const { return m_player.get(); }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool paused() const { return m_paused; }
    const std::string& error() const { return m_error; }
    const std::string& recoveryText() const { return m_recoveryText; }
    bool loading() const { return m_loading; }
    const std::vector<std::string>& audio() const { return m_audio; }
    const std::vector<std::string>& subtitles() const { return m_subtitles; }
    const NativeMovieRequest& request() const { return m_request; }
    const std::string& zappingError() const { return m_zappingError; }
    const LiveZapping& zapping() const { return m_zapping; }

    auto& playerChanged() { return m_player.signalChanged(); }
    auto& positionChanged() { return m_position.signalChanged(); }
    auto& durationChanged() { return m_duration.signalChanged(); }
    auto& pausedChanged() { return m_paused.signalChanged(); }
    auto& errorChanged() { return m_error.signalChanged(); }
    auto& recoveryTextChanged() { return m_recoveryText.signalChanged(); }
    auto& loadingChanged() { return m_loading.signalChanged(); }
    auto& audioChanged() { return m_audio.signalChanged(); }
    auto& subtitlesChanged() { return m_subtitles.signalChanged(); }
    auto& requestChanged() { return m_request.signalChanged(); }
    auto& zappingErrorChanged() { return m_zappingError.signalChanged(); }
    auto& zappingChanged() { return m_zapping.signalChanged(); }

    // The assistance's message over the picture.
    std::string assistanceMessage() const { return m_aids->assistanceMessage(); }
    sigc::connection observeAssistanceMessage(std::function<void(const std::string&)> observer) {
        return m_aids->observeAssistanceMessage(std::move(observer));
    }

    // The diagnostics panel's reading of the aids.
    PlaybackDiagnosticSnapshot diagnosticSnapshot() const { return m_aids->diagnosticSnapshot(); }
    sigc::connection
    observeDiagnosticSnapshot(std::function<void(const PlaybackDiagnosticSnapshot&)> observer) {
        return m_aids->observeDiagnosticSnapshot(std::move(observer));
    }
    void refreshDiagnostics() { m_aids->refreshDiagnostics(); }

    // Set by the player window from its focus.
    bool windowActive() const { return m_windowActive; }
    void setWindowActive(bool active) { m_windowActive = active; }

    // The last progress report; the window waits for it before closing.
    const TaskHandle& pendingProgress() const { return m_progress.pending(); }

    // State of the current open, read by the window, the aids and tests.
    const std::string& origin() const { return m_origin; }
    const PlaybackPreferences& bufferingPreferences() const { return m_bufferingPreferences; }
    const std::optional<double>& assistedResumeTarget() const { return m_assistedResumeTarget; }
    const std::optional<PlaybackTrackRestore>& restoreTracks() const { return m_restoreTracks; }
    const std::optional<PlaybackTrackRestore>& stableTracks() const { return m_stableTracks; }
    const LivePlaybackRecovery& liveRecovery() const { return m_liveRecovery; }
    const std::string& liveSession() const { return m_liveSession; }
    const std::string& diagnosticKey() const { return m_diagnosticKey; }
    DiagnosticFlags diagnosticFlags() const { return m_aids->diagnosticFlags(); }
    bool started() const { return m_started; }
    bool ended() const { return m_ended; }
    bool livePlayed() const { return m_livePlayed; }
    const std::string& lastLiveFailure() const { return m_lastLiveFailure; }
    bool compatibleStream() const { return m_compatibleStream; }
    bool replayAlternative() const { return m_replayAlternative; }
    bool replayTriedAlternative() const { return m_replayTriedAlternative; }
    bool pauseAfterOpening() const { return m_pauseAfterOpening; }
    double streamOffset() const { return m_streamOffset; }
    double lastSave() const { return m_lastSave; }
    const ReplayClock& replayClock() const { return m_replayClock; }
    bool timerRunning() const { return m_timer && m_timer->running(); }
    bool stopped() const { return m_stopped; }
    const TaskHandle& seekTask() const { return m_seekTask; }
    const TaskHandle& statusTask() const { return m_statusTask; }
    const TaskHandle& recoveryTask() const { return m_recoveryTask; }
    const TaskHandle& channelsTask() const { return m_channelsTask; }

private:
    double now() const { return m_services.clock.now(); }
    double startupSeconds() const {
        return static_cast<double>(m_bufferingPreferences.startupMs()) / 1000.0;
    }
    void updateRequest(const std::function<void(NativeMovieRequest&)>& change);
    std::string aidKey() const;

    // Opening.
    std::optional<std::string> mediaAddress();
    std::vector<std::string> mediaOptions(bool localSource) const;
    // The part of a replay's minute that the engine is asked to skip.
    std::optional<double> replaySkip() const;
    std::optional<std::string> backendAddress(const std::string& path,
                                              const std::string& query = {}) const;
    void releasePlayerInBackground(const std::shared_ptr<MediaPlayer>& player);
    void startTimer();

    // Tick steps that end the pass return true.
    bool detectStart(MediaPlayer& player, double previousSeconds, double seconds);
    void settleReplaySkip(MediaPlayer& player, double seconds);
    bool applyAssistance(MediaPlayer& player);
    bool watchLive(MediaPlayer& player);
    bool finishItem();
    void updatePosition(MediaPlayer& player, double seconds);

    Task<void> verifySeek(std::shared_ptr<MediaPlayer> seeked, double target,
                          PictureCounts picturesAtSeek);


    // Live status poll, recovery and channel list (NativeMovieModelLive.cpp).
    void startLiveStatus();
    Task<void> pollLiveStatus(std::shared_ptr<MediaPlayer> polled, std::string session);
    Task<void> runLiveRecovery(std::string session, bool livePlayed);
    void giveUpLive();
    // The backend's status object for the session; {} when none could be read.
    Task<std::optional<json::Value>> fetchLiveStatus(std::string session, double timeoutSeconds);
    void loadChannels();
    Task<void> fetchChannels();
    std::optional<std::string> liveStatusAddress(const std::string& session) const;
    std::optional<std::string> zappingAddress() const;

    NativeMovieServices m_services;
    std::unique_ptr<NativeMovieAids> m_aids;
    ProgressReporter m_progress;

    std::optional<PlaybackTrackRestore> m_restoreTracks;
    std::optional<PlaybackTrackRestore> m_stableTracks;
    std::optional<double> m_assistedResumeTarget;
    bool m_windowActive = false;
    std::string m_diagnosticKey;

    Published<std::shared_ptr<MediaPlayer>> m_player;
    Published<double> m_position{0.0};
    Published<double> m_duration{0.0};
    Published<bool> m_paused{false};
    Published<std::string> m_error;
    Published<std::string> m_recoveryText;
    LivePlaybackRecovery m_liveRecovery;
    TaskHandle m_recoveryTask;
    TaskHandle m_statusTask;
    bool m_livePlayed = false;
    std::string m_lastLiveFailure;
    std::string m_liveSession;
    double m_stableSince;
    Published<bool> m_loading{true};
    Published<std::vector<std::string>> m_audio;
    Published<std::vector<std::string>> m_subtitles;
    Published<NativeMovieRequest> m_request;
    Published<std::string> m_zappingError;
    Published<LiveZapping> m_zapping;
    TaskHandle m_channelsTask;
    std::string m_origin;
    PlaybackPreferences m_bufferingPreferences = PlaybackPreferences::defaults();
    std::unique_ptr<RepeatingTimer> m_timer;
    double m_lastSave;
    double m_opened;
    bool m_started = false;
    bool m_ended = false;
    bool m_replayAlternative = true;
    bool m_replayTriedAlternative = false;
    bool m_compatibleStream = false;
    double m_streamOffset = 0;
    double m_streamElapsed = 0;
    ReplayClock m_replayClock;
    // Checked at the first picture: the engine may not have skipped it.
    std::optional<double> m_pendingReplaySkip;
    std::optional<double> m_replaySkipSeekedAt;
    bool m_pauseAfterOpening = false;
    double m_streamTick;
    double m_lastFrameAt;
    std::uint64_t m_lastPictureCount = 0;
    // A live channel's counters at its last new picture: a still picture
    // shows as decoded pictures only.
    PictureCounts m_livePictures;
    TaskHandle m_seekTask;
    double m_previousVideoSeconds = 0;
    bool m_stopped = false;
};

} // namespace aurelune
