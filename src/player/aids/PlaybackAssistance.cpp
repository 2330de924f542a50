/*
 * Turns periodic observations of a player into a recovery action and a message for the user. Each
 * evaluation compares picture counts with the previous ones, decides whether a stall would matter
 * now, and lets the stability policy choose. Call prepare first for an item, since it loads the
 * preferences and clears the previous item's state.
 */
#include "player/aids/PlaybackAssistance.hpp"

#include <algorithm>

namespace aurelune {

namespace {

constexpr const char* kResuming = "Reprise de la lecture…";
constexpr const char* kStabilising = "Stabilisation de la lecture…";
constexpr const char* kGivenUp = "La vidéo reste interrompue. Votre position est conservée.";

} // namespace

PlaybackAssistance::PlaybackAssistance(Clock& clock, const UserDefaults& defaults)
    : m_clock(clock), m_defaults(defaults), m_base(PlaybackPreferences::load(defaults)) {}

void PlaybackAssistance::prepare(const std::string& key) {
    if (key == m_key) {
        return;
    }
    // Clearing empties m_key, so it has to come before the new key is stored. After a clear, even
    // the same non-empty key gets past the check above and reloads the preferences.
    clear();
    m_key = key;
    m_base = PlaybackPreferences::load(m_defaults);
}

void PlaybackAssistance::restartObservation() {
    // Only the picture counts, the current wait and the played flag restart; the rest of the
    // policy and the reinforced choice survive a reopening.
    m_pictures = {};
    m_policy.waitingSince.reset();
    m_policy.played = false;
}

PlaybackPreferences PlaybackAssistance::effectivePreferences(bool live) const {
    return m_usingReinforced ? m_base.reinforced(live) : m_base;
}

std::optional<PlaybackStability::Action>
PlaybackAssistance::evaluate(const MediaPlayer& player, const VLCPlaybackDiagnostics& diagnostics,
                             bool active, bool live, double time, double length) {
    // The frame sink skips repeats of a still picture: decoded pictures
    // count as progress too (see PictureProgress).
    const auto pictures = PictureCounts::of(player);
    const bool progressing = player.hasMedia() && player.isPlaying() && pictures.displayed > 0 &&
                             picturesAdvanced(m_pictures, pictures);
    // Stored after the comparison and on every evaluation, eligible or not, so progress is
    // measured from the previous call.
    m_pictures = pictures;

    const auto state = player.state();
    bool eligible = active;
    // With a length of 100 s, stalls stop counting from 97 s on; with a length of 2 s the limit is
    // clamped to 0, so they never count.
    if (eligible && !live && length > 0 && time >= std::max(length - kEndMarginSeconds, 0.0)) {
        eligible = false;
    }
    if (eligible && (diagnostics.snapshot().local || state == PlayerState::Failed ||
                     state == PlayerState::Stopped)) {
        eligible = false;
    }
    if (eligible) {
        // A recorded item of unknown length that has ended is left alone, as nothing shows that it
        // stopped early.
        eligible = live || length > 0 || state != PlayerState::Ended;
    }

    const double now = m_clock.uptime();
    const bool pending = diagnostics.pendingBuffer();
    const bool stalled = pending || state == PlayerState::Ended;
    const bool buffering = pending && state != PlayerState::Ended;
    const auto action = m_policy.evaluate(now, eligible, stalled, progressing, buffering);

    if (progressing || !active) {
        m_message.set("");
        // A wait that began at 10.0 shows the message from 12.0 on. An action chosen in this same
        // call overrides the text below.
        m_recovering = false;
    } else if (m_policy.waitingSince && now - *m_policy.waitingSince >= kMessageAfterSeconds) {
        m_message.set(kResuming);
    }
    if (!action) {
        // While recovering, the message stays even if no wait is running, until pictures advance
        // or playback is inactive.
        if (!m_recovering && !m_policy.waitingSince) {
            m_message.set("");
        }
        return action;
    }
    switch (*action) {
    case PlaybackStability::Action::Reinforce:
        m_usingReinforced = true;
        m_recovering = true;
        m_message.set(kStabilising);
        break;
    case PlaybackStability::Action::Reconnect:
        m_recovering = true;
        m_message.set(kResuming);
        break;
    case PlaybackStability::Action::GiveUp:
        m_recovering = false;
        m_message.set(kGivenUp);
        break;
    }
    return action;
}

void PlaybackAssistance::clear() {
    m_key.clear();
    m_message.set("");
    m_pictures = {};
    m_policy = {};
    m_recovering = false;
    m_usingReinforced = false;
}

void PlaybackAssistance::reset() {
    // The key, the picture counts and m_usingReinforced are left as they are, unlike in clear.
    m_policy = {};
    m_message.set("");
    m_recovering = false;
}

} // namespace aurelune
