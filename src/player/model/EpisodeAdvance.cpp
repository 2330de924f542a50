/*
 * Converts the setting to and from its raw text and decides from it whether a following episode
 * may start.
 */
#include "player/model/EpisodeAdvance.hpp"

namespace aurelune {

std::string_view rawValue(EpisodeAdvance advance) {
    switch (advance) {
    case EpisodeAdvance::Never:
        return "never";
    case EpisodeAdvance::Season:
        return "season";
    case EpisodeAdvance::Series:
        return "series";
    }
    return "series";
}

std::optional<EpisodeAdvance> episodeAdvanceFromRaw(std::string_view raw) {
    // Comparing through rawValue keeps the texts in one place; a value absent from
    // allEpisodeAdvances could not be read back.
    for (auto advance : allEpisodeAdvances) {
        if (rawValue(advance) == raw) {
            return advance;
        }
    }
    return std::nullopt;
}

bool allowsNext(EpisodeAdvance advance, std::optional<std::int64_t> currentSeason,
                std::optional<std::int64_t> nextSeason) {
    switch (advance) {
    case EpisodeAdvance::Never:
        return false;
    case EpisodeAdvance::Season:
        // Two unknown seasons do not count as equal: both must be known, so 2 and 2 pass while 2
        // and 3 do not.
        return currentSeason && nextSeason && *currentSeason == *nextSeason;
    case EpisodeAdvance::Series:
        return true;
    }
    return false;
}

} // namespace aurelune
