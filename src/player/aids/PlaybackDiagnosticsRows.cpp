/*
 * Turns a diagnostics snapshot into the French texts of the panel. panelRows fixes the rows and
 * their order, and the small helpers above it put words in place of values that are absent.
 * Nothing is kept between calls, so the same snapshot gives the same rows.
 */
#include "player/aids/PlaybackDiagnosticsRows.hpp"

#include <algorithm>
#include <charconv>

namespace aurelune {

namespace {

constexpr const char* kUnavailable = "Non disponible";

// A count of 0 prints as "0"; only an absent count gives the fallback words.
std::string countText(const std::optional<std::uint64_t>& count) {
    return count ? std::to_string(*count) : kUnavailable;
}

// The order matters: local wins over receivedUnavailable, and only after both does an empty rate
// mean that a measurement is still to come.
std::string rateText(const PlaybackDiagnosticSnapshot& snapshot) {
    if (snapshot.local) {
        return "Lecture locale";
    }
    if (snapshot.receivedUnavailable) {
        return "Non fourni pour ce flux";
    }
    if (!snapshot.receivedMbps) {
        return "Mesure en cours…";
    }
    return decimalCommaText(*snapshot.receivedMbps, 2) + " Mbit/s";
}

} // namespace

const std::array<const char*, 3> kPanelCaptions = {
    "Mesures de la vidéo en cours. Les pauses et déplacements volontaires sont exclus des "
    "interruptions. Le débit reçu par le lecteur peut être nul quand la réserve est pleine ; il "
    "ne mesure pas la vitesse maximale de votre connexion.",
    "Sur Linux, le débit est mesuré entre le serveur intégré et le lecteur. Il peut différer du "
    "débit reçu depuis le fournisseur.",
    "Les mesures restent sur cet appareil et sont remises à zéro à la prochaine vidéo ou chaîne.",
};

std::string decimalCommaText(double value, int decimals) {
    // to_chars never reads the locale, unlike printf.
    char buffer[400]; // room for any finite double in fixed notation
    // With two decimals, 12.5 becomes "12.50" here and "12,50" after the replacement.
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // The conversion fails only when the text does not fit, as with a very large `decimals`.
    if (error != std::errc{}) {
        return "—";
    }
    std::string text(buffer, end);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::vector<PlaybackDiagnosticRow> panelRows(const PlaybackDiagnosticSnapshot& snapshot) {
    return {
        {"État", snapshot.status},
        {"Débit reçu", rateText(snapshot)},
        {"Résolution", snapshot.resolution.value_or(kUnavailable)},
        {"Interruptions", std::to_string(snapshot.interruptions) + " · " +
                              decimalCommaText(snapshot.interruptionSeconds, 1) + " s"},
        {"Images perdues", countText(snapshot.lostPictures)},
        {"Images en retard", countText(snapshot.latePictures)},
        {"Réserve disponible", "Non fournie par ce lecteur"},
    };
}

} // namespace aurelune
