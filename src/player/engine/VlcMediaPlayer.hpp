#pragma once
// MediaPlayer on a libVLC media player. Hides the engine's quirks: its state
// numbers, its 32-bit statistics, its asynchronous pause, the "Disable" entry
// of its track lists, its callbacks on foreign threads and its blocking stop
// (which always goes to the release worker). Pictures go into memory through
// the player's VideoFrameSink. Main thread only.

#include "player/engine/MediaPlayer.hpp"
#include "player/engine/VlcStatistics.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct libvlc_media_player_t;
struct libvlc_event_t;

namespace aurelune {

class VlcInstance;
class VlcReleaseWorker;
class VideoFrameSink;

class VlcMediaPlayer final : public MediaPlayer {
public:
    // Made by VlcMediaPlayerFactory. The worker takes the engine player when
    // this object is released or destroyed, so neither ever blocks.
    VlcMediaPlayer(std::shared_ptr<VlcInstance> instance, std::shared_ptr<VlcReleaseWorker> worker);
    ~VlcMediaPlayer() override;
    VlcMediaPlayer(const VlcMediaPlayer&) = delete;
    VlcMediaPlayer& operator=(const VlcMediaPlayer&) = delete;

    // Only addresses GLib parses as absolute URIs with the scheme http,
    // https or file make a media. The player must not be playing (the
    // engine's media change would stop it on this thread).
    bool setMedia(const std::string& address, const std::vector<std::string>& options) override;
    bool hasMedia() const override;

    void play() override;
    void setPause(bool paused) override;
    void stopAsync() override;

    PlayerState state() const override;
    bool isPlaying() const override;
    bool isSeekable() const override;
    std::int64_t timeMs() const override;
    void setTimeMs(std::int64_t ms) override;
    void setPositionFraction(double fraction) override;
    std::int64_t lengthMs() const override;
    bool hasVideoOutput() const override;
    VideoSize videoSize() const override;
    MediaStatistics statistics() const override;

    std::vector<std::string> audioTrackNames() const override;
    std::vector<std::string> subtitleTrackNames() const override;
    std::optional<std::size_t> selectedAudioTrack() const override;
    std::optional<std::size_t> selectedSubtitleTrack() const override;
    void selectAudioTrack(std::size_t position) override;
    void selectSubtitleTrack(std::optional<std::size_t> position) override;

    int volume() const override;
    void setVolume(int volume) override;
    bool muted() const override;
    void setMuted(bool muted) override;

    sigc::signal<void(float)>& signalBuffering() override;
    std::shared_ptr<VideoFrameSink> frameSink() override { return m_sink; }

    // Stops and releases the engine player in the background. Reading the
    // state stays possible; playback calls do nothing afterwards.
    void releaseInBackground();
    bool released() const { return m_released; }

private:
    struct Events;
    static void eventCb(const libvlc_event_t* event, void* data);

    // Once a stop was handed to the worker, the engine holds its input lock
    // for as long as the stop takes (seconds for HLS): reads then answer from
    // what was last seen instead of waiting on the main thread.
    bool readable() const { return m_player && !m_released && !m_stopping; }
    void detachEvents();

    std::shared_ptr<VlcInstance> m_instance;
    std::shared_ptr<VlcReleaseWorker> m_worker;
    libvlc_media_player_t* m_player = nullptr;
    std::shared_ptr<VideoFrameSink> m_sink;
    std::shared_ptr<Events> m_events;
    bool m_eventsAttached = false;
    bool m_released = false;
    bool m_stopping = false;
    mutable std::int64_t m_lastTimeMs = 0;
    mutable std::int64_t m_lastLengthMs = 0;
    mutable VideoSize m_lastVideoSize;
    mutable std::vector<std::string> m_lastAudioNames;
    mutable std::vector<std::string> m_lastSubtitleNames;
    bool m_hasMedia = false;
    std::optional<bool> m_requestedPause;
    int m_volume = 100;
    bool m_muted = false;
    mutable VlcStatistics m_statistics;
};

} // namespace aurelune
