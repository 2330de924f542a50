#pragma once
// Watches a model's playback for stalls, tells the user it is resuming, and
// decides when the model should reopen the stream where it was, reopen it
// with larger buffers, or give up and leave the choice to the user. The
// state belongs to one item: reopenings of it keep their attempts, a new
// item starts afresh.

#include "platform/Clock.hpp"
#include "platform/Published.hpp"
#include "player/aids/PlaybackStability.hpp"
#include "player/aids/VLCPlaybackDiagnostics.hpp"
#include "player/engine/MediaPlayer.hpp"
#include "player/engine/PictureProgress.hpp"
#include "player/model/PlaybackPreferences.hpp"

#include <optional>
#include <string>

namespace aurelune {

class UserDefaults;

class PlaybackAssistance {
public:
    static constexpr double kMessageAfterSeconds = 2;
    static constexpr double kEndMarginSeconds = 3;

    // Times come from the clock's uptime; the stored preferences from `defaults`.
    PlaybackAssistance(Clock& clock, const UserDefaults& defaults);
    PlaybackAssistance(const PlaybackAssistance&) = delete;
    PlaybackAssistance& operator=(const PlaybackAssistance&) = delete;

    // The text over the picture; empty shows nothing.
    const std::string& message() const { return m_message.get(); }
    auto& messageChanged() { return m_message.signalChanged(); }

    // Another item: everything afresh, with the preferences stored now.
    void prepare(const std::string& key);
    // A new player of the item: its pictures are counted from zero.
    void restartObservation();
    PlaybackPreferences effectivePreferences(bool live) const;
    // One observation per tick of the model; `time` and `length` are the
    // model's position and duration in seconds.
    std::optional<PlaybackStability::Action> evaluate(const MediaPlayer& player,
                                                      const VLCPlaybackDiagnostics& diagnostics,
                                                      bool active, bool live, double time,
                                                      double length);
    // The item ended or playback stopped.
    void clear();
    // The user retries: attempts start over, larger buffers stay.
    void reset();

    bool usingReinforced() const { return m_usingReinforced; }
    const PlaybackStability& policy() const { return m_policy; }
    const std::string& key() const { return m_key; }

private:
    Clock& m_clock;
    const UserDefaults& m_defaults;
    Published<std::string> m_message;
    PlaybackStability m_policy;
    std::string m_key;
    PlaybackPreferences m_base;
    PictureCounts m_pictures;
    bool m_recovering = false;
    bool m_usingReinforced = false;
};

} // namespace aurelune
