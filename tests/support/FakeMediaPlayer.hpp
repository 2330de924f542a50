#pragma once
// A media player whose readings the test sets, and which records what the
// model asked of it. For timing logic only: real playback is tested on the
// engine itself.

#include "player/engine/MediaPlayer.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune::testing {

class FakeMediaPlayer final : public MediaPlayer {
public:
    // What the model asked.
    std::optional<std::string> address;
    std::vector<std::string> options;
    int setMediaCalls = 0;
    int playCalls = 0;
    int stopCalls = 0;
    std::vector<bool> pauseRequests;
    std::vector<std::int64_t> seeks; // milliseconds, in order
    std::vector<double> fractionSeeks;

    // What the player reports; the test sets these.
    bool acceptMedia = true;
    PlayerState currentState = PlayerState::Opening;
    bool playing = false;
    bool seekable = true;
    std::int64_t time = 0;   // milliseconds
    std::int64_t length = 0; // milliseconds
    bool videoOutput = false;
    VideoSize size;
    MediaStatistics stats;
    std::vector<std::string> audioNames;
    std::vector<std::string> subtitleNames;
    std::optional<std::size_t> audioSelected;
    std::optional<std::size_t> subtitleSelected;
    int currentVolume = 100;
    bool isMuted = false;
    // Like the bare engine: a pause request takes effect later, when the
    // test calls applyPendingPause().
    bool deferPause = false;
    std::optional<bool> pendingPause;
    void applyPendingPause();

    // Shows pictures: a video output, `pictures` displayed, playing.
    void showPictures(std::uint64_t pictures, std::int64_t timeMs);

    bool setMedia(const std::string& address, const std::vector<std::string>& options) override;
    bool hasMedia() const override { return address.has_value(); }
    void play() override;
    void setPause(bool paused) override;
    void stopAsync() override;
    PlayerState state() const override { return currentState; }
    bool isPlaying() const override { return playing; }
    bool isSeekable() const override { return seekable; }
    std::int64_t timeMs() const override { return time; }
    void setTimeMs(std::int64_t ms) override;
    void setPositionFraction(double fraction) override { fractionSeeks.push_back(fraction); }
    std::int64_t lengthMs() const override { return hasMedia() ? length : 0; }
    bool hasVideoOutput() const override { return videoOutput; }
    VideoSize videoSize() const override { return size; }
    MediaStatistics statistics() const override { return hasMedia() ? stats : MediaStatistics{}; }
    std::vector<std::string> audioTrackNames() const override { return audioNames; }
    std::vector<std::string> subtitleTrackNames() const override { return subtitleNames; }
    std::optional<std::size_t> selectedAudioTrack() const override { return audioSelected; }
    std::optional<std::size_t> selectedSubtitleTrack() const override { return subtitleSelected; }
    void selectAudioTrack(std::size_t position) override { audioSelected = position; }
    void selectSubtitleTrack(std::optional<std::size_t> position) override {
        subtitleSelected = position;
    }
    int volume() const override { return currentVolume; }
    void setVolume(int volume) override { currentVolume = volume; }
    bool muted() const override { return isMuted; }
    void setMuted(bool muted) override { isMuted = muted; }
    sigc::signal<void(float)>& signalBuffering() override { return m_buffering; }
    std::shared_ptr<VideoFrameSink> frameSink() override { return sink; }
    // None unless the test gives one, and feeds it pictures itself.
    std::shared_ptr<VideoFrameSink> sink;

private:
    sigc::signal<void(float)> m_buffering;
};

class FakeMediaPlayerFactory final : public MediaPlayerFactory {
public:
    std::shared_ptr<MediaPlayer> create() override;
    void releaseInBackground(std::shared_ptr<MediaPlayer> player) override;

    // Given to every new player.
    bool acceptMedia = true;
    // Every player made, oldest first; the current one is last.
    std::vector<std::shared_ptr<FakeMediaPlayer>> created;
    std::vector<std::shared_ptr<MediaPlayer>> released;

    FakeMediaPlayer& last() { return *created.back(); }
    bool wasReleased(const MediaPlayer* player) const;
};

} // namespace aurelune::testing
