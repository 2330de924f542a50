/*
 * Turns diagnostic snapshots into the panel's seven labelled rows and compares the texts with the
 * French wording expected. Each case starts from a default snapshot, changes a few fields and
 * passes the result to panelRows, so the untouched rows also check the texts for missing values.
 * The order of the rows is part of what is checked, since labels and values are matched by index.
 * The two longer captions are compared word for word.
 */
#include "player/aids/PlaybackDiagnosticsRows.hpp"

#include "support/FrenchNumericLocale.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace aurelune {
namespace {

// In row order: index i here goes with value i of a case and with row i of the panel.
const std::vector<std::string> kLabels = {"État",           "Débit reçu",       "Résolution",
                                          "Interruptions",  "Images perdues",   "Images en retard",
                                          "Réserve disponible"};

// One set of changes to a default snapshot, with the seven values expected afterwards.
struct RowsCase {
    const char* name;
    std::function<void(PlaybackDiagnosticSnapshot&)> change;
    std::vector<std::string> values;
};

TEST(PlaybackDiagnosticsRowsTest, ValuesInFrenchWhateverTheLocale) {
    // Kept alive for the whole test so that the numbers are formatted under a French numeric
    // locale; if it could not be set, the test stops here instead of passing under another one.
    testing::FrenchNumericLocale french;
    ASSERT_TRUE(french.active()) << french.failure();
    const RowsCase cases[] = {
        {"the initial snapshot", [](PlaybackDiagnosticSnapshot&) {},
         {"Ouverture…", "Mesure en cours…", "Non disponible", "0 · 0,0 s", "Non disponible",
          "Non disponible", "Non fournie par ce lecteur"}},
        {"a local item, whatever its counters",
         [](PlaybackDiagnosticSnapshot& s) {
             // Being local outranks both a rate and the unavailable flag, which are set here to
             // prove it.
             s.local = true;
             s.receivedMbps = 4;
             s.receivedUnavailable = true;
         },
         {"Ouverture…", "Lecture locale", "Non disponible", "0 · 0,0 s", "Non disponible",
          "Non disponible", "Non fournie par ce lecteur"}},
        {"no usable receive counter",
         [](PlaybackDiagnosticSnapshot& s) {
             // The flag outranks a rate left in the snapshot, so the 4 must not appear.
             s.receivedUnavailable = true;
             s.receivedMbps = 4;
         },
         {"Ouverture…", "Non fourni pour ce flux", "Non disponible", "0 · 0,0 s",
          "Non disponible", "Non disponible", "Non fournie par ce lecteur"}},
        {"a playing stream",
         [](PlaybackDiagnosticSnapshot& s) {
             s.status = "Lecture en cours";
             s.receivedMbps = 12.0;
             s.resolution = "1920 × 1080";
             s.interruptions = 3;
             s.interruptionSeconds = 12.34;
             // Large counts are written without digit grouping, whatever separator the locale has.
             s.lostPictures = 1234567;
             // A count of 0 is a measurement and reads "0"; an unset one reads "Non disponible".
             s.latePictures = 0;
         },
         {"Lecture en cours", "12,00 Mbit/s", "1920 × 1080", "3 · 12,3 s", "1234567", "0",
          "Non fournie par ce lecteur"}},
        {"a full buffer receiving nothing",
         [](PlaybackDiagnosticSnapshot& s) { s.receivedMbps = 0.0; },
         {"Ouverture…", "0,00 Mbit/s", "Non disponible", "0 · 0,0 s", "Non disponible",
          "Non disponible", "Non fournie par ce lecteur"}},
        {"two decimals, rounded",
         [](PlaybackDiagnosticSnapshot& s) {
             s.receivedMbps = 2.347;
             // One decimal here: 0.96 rounds up to "1,0", while the rate keeps two.
             s.interruptionSeconds = 0.96;
             s.interruptions = 1;
         },
         {"Ouverture…", "2,35 Mbit/s", "Non disponible", "1 · 1,0 s", "Non disponible",
          "Non disponible", "Non fournie par ce lecteur"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackDiagnosticSnapshot snapshot;
        c.change(snapshot);
        const auto rows = panelRows(snapshot);
        // Fatal on a mismatch, because the loop below indexes the labels and values by row.
        ASSERT_EQ(rows.size(), kLabels.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].label, kLabels[i]);
            EXPECT_EQ(rows[i].value, c.values[i]) << kLabels[i];
        }
    }
}

// The first of these tells the user that the rate covers the path from the built-in server to the
// player, not the one from the provider.
TEST(PlaybackDiagnosticsRowsTest, CaptionsSayWhereTheRateIsMeasured) {
    EXPECT_EQ(std::string(kPanelCaptions[1]),
              "Sur Linux, le débit est mesuré entre le serveur intégré et le lecteur. Il peut "
              "différer du débit reçu depuis le fournisseur.");
    EXPECT_EQ(std::string(kPanelCaptions[2]), "Les mesures restent sur cet appareil et sont "
                                              "remises à zéro à la prochaine vidéo ou chaîne.");
}

} // namespace
} // namespace aurelune
