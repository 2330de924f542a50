#pragma once
// The user's playback preferences: the network reserve requested before a
// video starts, the largest buffer of adaptive streams, and the automatic
// next-episode rule. There is no global copy: every reader loads them from
// the settings store, so a change applies from the next video that opens.

#include "platform/Json.hpp"
#include "player/model/EpisodeAdvance.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aurelune {

class UserDefaults;

class PlaybackPreferences {
public:
    static constexpr std::array<std::int64_t, 7> startupChoices{750,   1500,  2500, 5000,
                                                                10000, 15000, 30000};
    static constexpr std::array<std::int64_t, 6> maximumChoices{15000, 30000, 50000,
                                                                60000, 90000, 120000};
    static constexpr std::string_view storageKey = "aurelune.playback.preferences.v1";

    // Every value is made here: values outside the choices fall back to the
    // defaults, and the maximum is never below the startup reserve.
    static PlaybackPreferences normalized(std::int64_t startupMs, std::int64_t maximumMs,
                                          EpisodeAdvance advance);
    static PlaybackPreferences defaults();

    // From the page's settings object or the stored dictionary; never fails,
    // every malformed entry reads as its default.
    static PlaybackPreferences fromDictionary(const json::Value& dictionary);
    // Exactly "startupMs", "maximumMs" (integers) and "advance" (raw text).
    json::Value dictionaryRepresentation() const;

    // The stored preferences, repaired if needed (never written back).
    static PlaybackPreferences load(const UserDefaults& store);
    // Replaces the stored value. Returns false when the store could not be
    // written; the store then still holds the previous value.
    bool save(UserDefaults& store) const;

    // Larger reserves for a stream that keeps stalling: at least 2.5 s to
    // start and 30 s of buffer for live, 5 s and 60 s otherwise.
    PlaybackPreferences reinforced(bool live) const;

    // ":network-caching=<startupMs>", ":adaptive-maxbuffer=<maximumMs>".
    std::vector<std::string> vlcOptions() const;

    std::int64_t startupMs() const { return m_startupMs; }
    std::int64_t maximumMs() const { return m_maximumMs; }
    EpisodeAdvance advance() const { return m_advance; }

    bool operator==(const PlaybackPreferences&) const = default;

private:
    PlaybackPreferences(std::int64_t startupMs, std::int64_t maximumMs, EpisodeAdvance advance)
        : m_startupMs(startupMs), m_maximumMs(maximumMs), m_advance(advance) {}

    std::int64_t m_startupMs;
    std::int64_t m_maximumMs;
    EpisodeAdvance m_advance;
};

// A whole number from a settings dictionary, or `fallback` when the entry is
// missing, not a number (Booleans and numeric text included), not finite, or
// has a fraction.
std::int64_t readPreferenceInteger(const json::Value& dictionary, std::string_view key,
                                   std::int64_t fallback);

} // namespace aurelune
