/*
 * Turns the offer's state into the card's texts: no episode gives no content, and a running
 * countdown outranks the cancelled flag, which only picks the status line otherwise.
 */
#include "player/window/EpisodeEndCardContent.hpp"

namespace aurelune {

std::optional<EpisodeEndCardContent>
episodeEndCardContent(const std::optional<NextEpisodeOffer::Episode>& episode,
                      std::optional<int> remaining, bool cancelled) {
    if (!episode) {
        return std::nullopt;
    }
    EpisodeEndCardContent content;
    content.title = episode->title;
    if (!episode->subtitle.empty()) {
        content.subtitle = episode->subtitle;
    }
    // Presence is tested, not the value: 0 left still reads "Lecture dans 0 s" and keeps
    // "Annuler".
    if (remaining) {
        content.status = "Lecture dans " + std::to_string(*remaining) + " s";
        content.secondaryButton = "Annuler";
        content.secondaryCancels = true;
    } else {
        content.status = cancelled ? "Lecture automatique annulée"
                                   : "Lancez le suivant quand vous le souhaitez.";
        content.secondaryButton = "Fermer";
    }
    return content;
}

} // namespace aurelune
