// The overlay on the real engine in a real window under Xvfb: the track
// menus choose tracks of a libVLC player, and the bars are drawn over the
// running picture and leave it once hidden, as read from rendered pixels.

#include "NativeMovieViewTestSupport.hpp"
#include "player/model/NativeMovieModel.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "platform/HttpClient.hpp"
#include "platform/UserDefaults.hpp"
#include "support/FakeClock.hpp"
#include "support/MainLoop.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::MediaFixtures;
using testing::runFor;
using testing::runUntil;

// A picture of a widget as the window's renderer draws it.
class Rendering {
public:
    explicit Rendering(Gtk::Widget& widget) : m_widget(widget) {}
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

    // Renders the widget now; false when nothing could be drawn yet.
    bool capture() {
        m_width = m_widget.get_width();
        m_height = m_widget.get_height();
        if (m_width <= 0 || m_height <= 0) {
            return false;
        }
        // A new paintable takes the widget as it is now.
        GdkPaintable* paintable = gtk_widget_paintable_new(m_widget.gobj());
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), m_width, m_height);
        g_object_unref(paintable);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (!node) {
            return false;
        }
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(m_widget.gobj()));
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(m_width),
                                                      static_cast<float>(m_height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        m_width = gdk_texture_get_width(texture);
        m_height = gdk_texture_get_height(texture);
        m_pixels.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
        gdk_texture_download(texture, m_pixels.data(), static_cast<gsize>(m_width) * 4);
        g_object_unref(texture);
        return true;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Red, green and blue at a point (the download is Cairo's ARGB32,
    // native-endian: blue first on this machine); opaque where it matters.
    std::array<int, 3> rgb(int x, int y) const {
        const auto* pixel = &m_pixels[(static_cast<std::size_t>(y) * m_width + x) * 4];
        return {pixel[2], pixel[1], pixel[0]};
    }

private:
    Gtk::Widget& m_widget;
    int m_width = 0;
    int m_height = 0;
    std::vector<guchar> m_pixels;
};

// How a band of pure colour reads: its own channel and the two others.
struct Reading {
    int own;
    int others;
};

Reading read(const std::array<int, 3>& rgb, int channel) {
    int others = 0;
    for (int i = 0; i < 3; ++i) {
        if (i != channel) {
            others = std::max(others, rgb[i]);
        }
    }
    return {rgb[channel], others};
}

bool bright(Reading r) { return r.own > 200 && r.others < 60; }
// The colour darkened by a bar of black at 70 to 75 % opacity.
bool underBar(Reading r) { return r.own > 35 && r.own < 120 && r.others < 35; }

class NativeMovieViewEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGtkForView(); }

    void SetUp() override {
        m_instance = VlcInstance::create({"--aout=dummy", "--avcodec-hw=none"});
        ASSERT_TRUE(m_instance);
        m_factory = std::make_unique<VlcMediaPlayerFactory>(m_instance);
    }

    void TearDown() override {
        m_window.reset();
        m_view.reset();
        if (m_model) {
            m_model->stopPlayback();
            m_model.reset();
        }
        EXPECT_TRUE(runUntil([&] { return m_factory->waitForReleases(0); }, 30));
        runFor(0.05);
        m_factory.reset();
    }

    NativeMovieView& open(const std::string& fixture, int width, int height) {
        NativeMovieRequest request;
        request.key = "film:1";
        request.title = "Voyage en Patagonie";
        request.kind = "film";
        request.testURL = MediaFixtures::fileUri(MediaFixtures::backend(fixture));
        NativeMovieServices services{m_clock, m_http, m_defaults, *m_factory, [] { return true; }};
        m_model = NativeMovieModel::create(request, "http://127.0.0.1:9", services);
        m_view = std::make_unique<NativeMovieView>(
            m_model, [] {}, [] {}, m_viewClock);
        m_window = std::make_unique<testing::ViewWindow>(*m_view, width, height);
        return *m_view;
    }

    bool playing(double seconds = 20) {
        return runUntil(
            [&] {
                const auto& player = m_model->player();
                return !m_model->loading() && player &&
                       player->statistics().displayedPictures >= 10;
            },
            seconds);
    }

    SystemClock m_clock;
    HttpClient m_http{m_clock, HttpClient::Proxy::None};
    testing::TempDir m_dir;
    UserDefaults m_defaults{m_dir / "defaults.json"};
    testing::FakeClock m_viewClock;
    std::shared_ptr<VlcInstance> m_instance;
    std::unique_ptr<VlcMediaPlayerFactory> m_factory;
    std::shared_ptr<NativeMovieModel> m_model;
    std::unique_ptr<NativeMovieView> m_view;
    std::unique_ptr<testing::ViewWindow> m_window;
};

TEST_F(NativeMovieViewEngineTest, TrackMenusChooseTracksByPositionOnThePlayer) {
    auto& view = open("download.mkv", 1280, 760);
    ASSERT_TRUE(playing());
    ASSERT_TRUE(runUntil(
        [&] { return m_model->audio().size() == 2 && m_model->subtitles().size() == 1; }, 10));
    auto& player = *m_model->player();
    ASSERT_EQ(m_model->audio()[0], m_model->audio()[1]) << "two tracks of the same name";
    EXPECT_EQ(player.selectedAudioTrack(), std::optional<std::size_t>(0));

    auto audio = view.bottomBar().audioMenu().entries();
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(testing::buttonText(*audio[1]), m_model->audio()[1]);
    g_signal_emit_by_name(audio[1]->gobj(), "clicked");
    EXPECT_TRUE(runUntil([&] { return player.selectedAudioTrack() == std::size_t{1}; }, 5))
        << "the second entry selects the second track";

    auto subtitles = view.bottomBar().subtitleMenu().entries();
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(testing::buttonText(*subtitles[0]), "D\u00e9sactiv\u00e9s");
    g_signal_emit_by_name(subtitles[1]->gobj(), "clicked");
    ASSERT_TRUE(runUntil([&] { return player.selectedSubtitleTrack() == std::size_t{0}; }, 5));
    g_signal_emit_by_name(subtitles[0]->gobj(), "clicked");
    EXPECT_TRUE(runUntil([&] { return !player.selectedSubtitleTrack().has_value(); }, 5))
        << "subtitles off";
    EXPECT_EQ(player.selectedAudioTrack(), std::optional<std::size_t>(1));
}

TEST_F(NativeMovieViewEngineTest, BarsAreDrawnOverThePictureAndLeaveItOnceHidden) {
    // Wider than 16:9, so that the picture fills the height and the bars
    // lie over it (the sides are letterboxed).
    auto& view = open("bands-16x9.mp4", 1400, 720);
    ASSERT_TRUE(playing());
    Rendering rendering(view);

    struct Point {
        const char* name;
        double x;  // fraction of the picture's width
        int channel;
    };
    const Point bands[] = {{"red", 1.0 / 6, 0}, {"green", 0.5, 1}, {"blue", 5.0 / 6, 2}};
    auto pictureX = [&](double fraction) {
        const int pictureWidth = rendering.height() * 16 / 9;
        return (rendering.width() - pictureWidth) / 2 + static_cast<int>(fraction * pictureWidth);
    };
    // Rows inside the bars' insets, where only their background is drawn.
    auto top = [&] { return 8; };
    auto bottom = [&] { return rendering.height() - 8; };
    auto middle = [&] { return rendering.height() / 2; };

    auto describe = [&] {
        std::string text;
        for (const auto& band : bands) {
            const int x = pictureX(band.x);
            for (int y : {top(), middle(), bottom()}) {
                auto c = rendering.rgb(x, y);
                text += std::string(band.name) + " at " + std::to_string(x) + "," +
                        std::to_string(y) + ": " + std::to_string(c[0]) + " " +
                        std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
            }
        }
        return text;
    };
    auto barsOverPicture = [&] {
        if (!rendering.capture()) {
            return false;
        }
        for (const auto& band : bands) {
            const int x = pictureX(band.x);
            if (!bright(read(rendering.rgb(x, middle()), band.channel)) ||
                !underBar(read(rendering.rgb(x, top()), band.channel)) ||
                !underBar(read(rendering.rgb(x, bottom()), band.channel))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(view.controlsShown());
    EXPECT_TRUE(runUntil(barsOverPicture, 10)) << describe();

    m_viewClock.advance(NativeMovieView::kHideDelaySeconds + 0.1);
    ASSERT_FALSE(view.controlsShown());
    auto pictureUncovered = [&] {
        if (!rendering.capture()) {
            return false;
        }
        for (const auto& band : bands) {
            const int x = pictureX(band.x);
            for (int y : {top(), middle(), bottom()}) {
                if (!bright(read(rendering.rgb(x, y), band.channel))) {
                    return false;
                }
            }
        }
        return true;
    };
    // A late pointer crossing from the window's mapping (slow under load)
    // counts as movement and shows the bars again: let time pass again then.
    EXPECT_TRUE(runUntil(
        [&] {
            if (view.controlsShown()) {
                m_viewClock.advance(NativeMovieView::kHideDelaySeconds + 0.1);
            }
            return pictureUncovered();
        },
        10))
        << "the bars are gone from the picture\n"
        << describe();

    // Pointer movement brings them back over the picture.
    testing::movePointer(view);
    EXPECT_TRUE(runUntil(barsOverPicture, 10)) << describe();
}

} // namespace
} // namespace aurelune
