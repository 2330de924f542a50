// The diagnostics on the real engine, in a player window under Xvfb, against
// the stand-in backend: what a live channel, a download and a pause read,
// and the panel that "Détails techniques" shows over the picture.

#include "player/aids/PlaybackDiagnosticsPanel.hpp"
#include "support/EngineWindowTest.hpp"
#include "support/MediaFixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace aurelune {
namespace {

using testing::runUntil;

class PlaybackDiagnosticsEngineTest : public testing::EngineWindowTest {
protected:
    void TearDown() override {
        closeWindow();
        expectPlayersReleased();
    }

    // A window as the app opens it: no aids given, so the real ones.
    NativeMovieModel& open(const std::string& key, const std::string& kind) {
        auto item = request(key, kind);
        item.token = "t";
        return show(std::move(item));
    }

    PlaybackDiagnosticsPanel& panel() {
        return *dynamic_cast<PlaybackDiagnosticsPanel*>(view().diagnosticsSlot().get_first_child());
    }
};

TEST_F(PlaybackDiagnosticsEngineTest, ALiveChannelReadsItsStateSizeAndRate) {
    // The stand-in sends live.ts, 10 s long, at its own pace.
    const auto bytes = std::filesystem::file_size(testing::MediaFixtures::backend("live.ts"));
    const double expected = static_cast<double>(bytes) * 8 / 10 / 1'000'000;

    auto& model = open("live:1", "live");
    ASSERT_TRUE(runUntil([&] { return model.diagnosticSnapshot().status == "Lecture en cours"; },
                         30))
        << model.diagnosticSnapshot().status;
    // Past the start-up burst, the window holds five seconds of the stream's pace.
    testing::runFor(8);
    const auto snapshot = model.diagnosticSnapshot();
    EXPECT_EQ(snapshot.status, "Lecture en cours");
    EXPECT_EQ(snapshot.resolution, "320 × 180");
    EXPECT_FALSE(snapshot.local);
    ASSERT_TRUE(snapshot.receivedMbps) << "unavailable: " << snapshot.receivedUnavailable;
    EXPECT_NEAR(*snapshot.receivedMbps, expected, expected * 0.3);
    EXPECT_TRUE(snapshot.lostPictures.has_value());
    EXPECT_FALSE(snapshot.latePictures.has_value());

    // The panel shows these figures over the picture, and goes with "Fermer".
    auto& shown = view();
    EXPECT_FALSE(shown.diagnosticsSlot().get_visible());
    g_signal_emit_by_name(shown.detailsButton().gobj(), "clicked");
    ASSERT_TRUE(runUntil([&] { return panel().get_mapped(); }, 5));
    auto& p = panel();
    EXPECT_EQ(p.title().get_text(), "État de la lecture");
    EXPECT_EQ(p.rowValue(0).get_text(), "Lecture en cours");
    EXPECT_TRUE(p.rowValue(1).get_text().raw().ends_with(" Mbit/s")) << p.rowValue(1).get_text();
    EXPECT_EQ(p.rowValue(2).get_text(), "320 × 180");
    EXPECT_EQ(p.rowValue(5).get_text(), "Non disponible");
    EXPECT_EQ(p.rowValue(6).get_text(), "Non fournie par ce lecteur");
    // Within the picture's area and no larger than its bounds allow.
    ASSERT_TRUE(runUntil([&] { return p.get_width() > 0; }, 5));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(p.gobj()), GTK_WIDGET(shown.gobj()), &bounds));
    EXPECT_GE(bounds.origin.x, 0);
    EXPECT_GE(bounds.origin.y, 0);
    EXPECT_LE(bounds.origin.x + bounds.size.width, shown.get_width());
    EXPECT_LE(bounds.origin.y + bounds.size.height, shown.get_height());
    EXPECT_LE(bounds.size.width, PlaybackDiagnosticsPanel::kMaximumWidth);
    EXPECT_LE(bounds.size.height, PlaybackDiagnosticsPanel::kMaximumHeight);

    g_signal_emit_by_name(p.closeButton().gobj(), "clicked");
    EXPECT_FALSE(shown.diagnosticsShown());
    EXPECT_FALSE(shown.diagnosticsSlot().get_visible());

    // A pause reads at once.
    model.togglePlayPause();
    EXPECT_EQ(model.diagnosticSnapshot().status, "En pause");
}

TEST_F(PlaybackDiagnosticsEngineTest, ADownloadIsReadLocally) {
    auto& model = open("download:5d41402abc4b2a76b9719d911017c592", "film");
    ASSERT_TRUE(runUntil([&] { return model.diagnosticSnapshot().status == "Lecture en cours"; },
                         30))
        << model.diagnosticSnapshot().status;
    testing::runFor(2);
    EXPECT_TRUE(model.diagnosticSnapshot().local);
    EXPECT_FALSE(model.diagnosticSnapshot().receivedMbps);
    g_signal_emit_by_name(view().detailsButton().gobj(), "clicked");
    ASSERT_TRUE(runUntil([&] { return panel().get_mapped(); }, 5));
    EXPECT_EQ(panel().rowValue(1).get_text(), "Lecture locale");
    EXPECT_EQ(panel().rowValue(2).get_text(), "320 × 180");
}

} // namespace
} // namespace aurelune
