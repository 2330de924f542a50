#pragma once
// What the player model and the views need of one media player. The libVLC
// implementation (VlcMediaPlayer) hides the engine's quirks; tests of timing
// logic use a fake. All calls are made on the main thread.

#include <sigc++/sigc++.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

// The app's own state numbers, as the model tests them.
enum class PlayerState : int {
    Idle = 0,
    Opening = 1,
    Buffering = 2,
    Playing = 7,
    Paused = 3,
    Ended = 4,  // stopped, or the media or stream has ended
    Stopped = 5,
    Failed = 6,
};

struct MediaStatistics {
    std::uint64_t inputBytes = 0;
    std::uint64_t demuxBytes = 0;
    std::uint64_t decodedPictures = 0;
    std::uint64_t displayedPictures = 0;
    // Absent when the engine keeps no such counter (libVLC 3 has none), so
    // that nobody shows a count of 0 that was never measured.
    std::optional<std::uint64_t> latePictures;
    std::uint64_t lostPictures = 0;
};

struct VideoSize {
    unsigned width = 0;
    unsigned height = 0;
};

class VideoFrameSink;

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Gives the player its media. Returns false when no media can be made
    // from the address (not a valid URI); the player then stays without media.
    // Options are engine per-media options such as ":network-caching=1500".
    virtual bool setMedia(const std::string& address, const std::vector<std::string>& options) = 0;
    virtual bool hasMedia() const = 0;

    virtual void play() = 0;
    // Pauses or resumes as requested; isPlaying() reports the requested state
    // at once, although the engine applies it asynchronously.
    virtual void setPause(bool paused) = 0;
    // Asks the player to stop without blocking the main thread (the engine's
    // stop is synchronous); state() reads Ended or Stopped once it has.
    virtual void stopAsync() = 0;

    virtual PlayerState state() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isSeekable() const = 0;
    virtual std::int64_t timeMs() const = 0;
    virtual void setTimeMs(std::int64_t ms) = 0;
    // Seeks to a fraction of the media (0...1): the one seek that works where
    // the engine does not know the length, as in a TS over HTTP.
    virtual void setPositionFraction(double fraction) = 0;
    virtual std::int64_t lengthMs() const = 0;
    virtual bool hasVideoOutput() const = 0;
    virtual VideoSize videoSize() const = 0;
    virtual MediaStatistics statistics() const = 0;

    virtual std::vector<std::string> audioTrackNames() const = 0;
    virtual std::vector<std::string> subtitleTrackNames() const = 0;
    // Positions in the lists above; nullopt when none is selected.
    virtual std::optional<std::size_t> selectedAudioTrack() const = 0;
    virtual std::optional<std::size_t> selectedSubtitleTrack() const = 0;
    virtual void selectAudioTrack(std::size_t position) = 0;
    virtual void selectSubtitleTrack(std::optional<std::size_t> position) = 0;

    virtual int volume() const = 0;
    virtual void setVolume(int volume) = 0;
    virtual bool muted() const = 0;
    virtual void setMuted(bool muted) = 0;

    // Emitted on the main context with the engine's buffering percentage.
    virtual sigc::signal<void(float)>& signalBuffering() = 0;

    // Where decoded pictures go, shared with the view that shows them (which
    // may outlive the player); null for players that show none (fakes).
    virtual std::shared_ptr<VideoFrameSink> frameSink() = 0;
};

// Creates players and disposes of them off the main thread: stopping an
// engine player can block for seconds (HLS), so it never happens here.
class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory() = default;
    virtual std::shared_ptr<MediaPlayer> create() = 0;
    // Stops and releases the player in the background. The caller may keep
    // its reference; the player must not be used for playback afterwards.
    virtual void releaseInBackground(std::shared_ptr<MediaPlayer> player) = 0;
};

} // namespace aurelune
