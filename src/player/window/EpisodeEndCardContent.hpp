#pragma once
// What the end card shows for a state of the next-episode offer: nothing
// without an episode; else the title, the subtitle when there is one, the
// status line and the label of the button beside "Lire maintenant".

#include "player/aids/NextEpisodeOffer.hpp"

#include <optional>
#include <string>

namespace aurelune {

struct EpisodeEndCardContent {
    std::string title;
    std::optional<std::string> subtitle;
    std::string status;
    // "Annuler" stops the countdown; "Fermer" withdraws the offer.
    std::string secondaryButton;
    bool secondaryCancels = false;
    bool operator==(const EpisodeEndCardContent&) const = default;
};

std::optional<EpisodeEndCardContent>
episodeEndCardContent(const std::optional<NextEpisodeOffer::Episode>& episode,
                      std::optional<int> remaining, bool cancelled);

} // namespace aurelune
