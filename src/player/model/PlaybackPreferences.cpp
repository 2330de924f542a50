/*
 * Turns loose numbers and stored JSON into preferences that keep to the offered choices. Stored
 * dictionaries, defaults and reinforced values all go through normalized, so the range rules live
 * in one place. load and save exchange the dictionary form with the settings store.
 */
#include "player/model/PlaybackPreferences.hpp"

#include "platform/UserDefaults.hpp"

#include <algorithm>

namespace aurelune {

namespace {

constexpr std::int64_t defaultStartupMs = 1500;
constexpr std::int64_t defaultMaximumMs = 30000;

template <std::size_t N>
bool isChoice(const std::array<std::int64_t, N>& choices, std::int64_t value) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

} // namespace

// Each number is checked alone before the two are compared. A startup of 800 becomes 1500; a
// startup of 30000 with a maximum of 15000 raises the maximum to 30000.
PlaybackPreferences PlaybackPreferences::normalized(std::int64_t startupMs, std::int64_t maximumMs,
                                                    EpisodeAdvance advance) {
    if (!isChoice(startupChoices, startupMs)) {
        startupMs = defaultStartupMs;
    }
    if (!isChoice(maximumChoices, maximumMs)) {
        maximumMs = defaultMaximumMs;
    }
    // Both startup choices above the smallest maximum are maximum choices too.
    maximumMs = std::max(maximumMs, startupMs);
    return PlaybackPreferences(startupMs, maximumMs, advance);
}

PlaybackPreferences PlaybackPreferences::defaults() {
    return normalized(defaultStartupMs, defaultMaximumMs, EpisodeAdvance::Series);
}

std::int64_t readPreferenceInteger(const json::Value& dictionary, std::string_view key,
                                   std::int64_t fallback) {
    // integerAt refuses Booleans, strings, non-finite values and fractions.
    return json::integerAt(dictionary, key).value_or(fallback);
}

PlaybackPreferences PlaybackPreferences::fromDictionary(const json::Value& dictionary) {
    auto startup = readPreferenceInteger(dictionary, "startupMs", defaultStartupMs);
    auto maximum = readPreferenceInteger(dictionary, "maximumMs", defaultMaximumMs);
    auto advance = EpisodeAdvance::Series;
    if (auto raw = json::stringAt(dictionary, "advance")) {
        advance = episodeAdvanceFromRaw(*raw).value_or(EpisodeAdvance::Series);
    }
    return normalized(startup, maximum, advance);
}

json::Value PlaybackPreferences::dictionaryRepresentation() const {
    return json::Value{{"startupMs", m_startupMs},
                       {"maximumMs", m_maximumMs},
                       {"advance", std::string(rawValue(m_advance))}};
}

PlaybackPreferences PlaybackPreferences::load(const UserDefaults& store) {
    auto stored = store.get(std::string(storageKey));
    // With nothing stored, or something other than an object, the empty object makes every field
    // take its default.
    if (!stored || !stored->is_object()) {
        return fromDictionary(json::Value::object());
    }
    return fromDictionary(*stored);
}

bool PlaybackPreferences::save(UserDefaults& store) const {
    return store.set(std::string(storageKey), dictionaryRepresentation());
}

PlaybackPreferences PlaybackPreferences::reinforced(bool live) const {
    // The floors must stay members of the choice lists, or normalized would replace them with the
    // defaults. From 1500 and 30000, live gives 2500 and 30000, the rest 5000 and 60000; larger
    // values are kept.
    return normalized(std::max<std::int64_t>(m_startupMs, live ? 2500 : 5000),
                      std::max<std::int64_t>(m_maximumMs, live ? 30000 : 60000), m_advance);
}

// Both values are in milliseconds; VLC reads the leading colon as an option of one media.
std::vector<std::string> PlaybackPreferences::vlcOptions() const {
    return {":network-caching=" + std::to_string(m_startupMs),
            ":adaptive-maxbuffer=" + std::to_string(m_maximumMs)};
}

} // namespace aurelune
