#pragma once
// When the next episode of a series may start by itself. Stored and sent to
// the library page as its raw text.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace aurelune {

enum class EpisodeAdvance { Never, Season, Series };

inline constexpr std::array<EpisodeAdvance, 3> allEpisodeAdvances{
    EpisodeAdvance::Never, EpisodeAdvance::Season, EpisodeAdvance::Series};

std::string_view rawValue(EpisodeAdvance advance);
// Exact, case-sensitive; any other text has no case.
std::optional<EpisodeAdvance> episodeAdvanceFromRaw(std::string_view raw);

// Whether the episode after one of `currentSeason` may start automatically
// when it belongs to `nextSeason`. Either season may be unknown.
bool allowsNext(EpisodeAdvance advance, std::optional<std::int64_t> currentSeason,
                std::optional<std::int64_t> nextSeason);

} // namespace aurelune
