// The video view: when it starts players (on a fake), and what it shows of a
// real one (the engine under Xvfb, pixels read back from the rendered view).

#include "player/window/NativeVideoContainer.hpp"
#include "player/window/NativeVideoSurface.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMediaPlayer.hpp"
#include "support/GtkTest.hpp"
#include "support/MainLoop.hpp"
#include "support/MediaFixtures.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;
using testing::MediaFixtures;
using testing::runFor;
using testing::runUntil;

std::shared_ptr<FakeMediaPlayer> playerWithMedia() {
    auto player = std::make_shared<FakeMediaPlayer>();
    player->setMedia("http://127.0.0.1:1/api/source/film:1", {});
    return player;
}

class NativeVideoContainerTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGtk(); }

    // A window of the given size around `child`, shown and laid out.
    std::unique_ptr<Gtk::Window> windowWith(Gtk::Widget& child, int width, int height) {
        auto window = std::make_unique<Gtk::Window>();
        window->set_default_size(width, height);
        window->set_child(child);
        window->present();
        EXPECT_TRUE(runUntil([&] { return child.get_mapped() && window->get_width() > 0; }, 10));
        runFor(0.1);
        return window;
    }
};

TEST_F(NativeVideoContainerTest, PlaysOnceWhenAttachedInAWindowWithASize) {
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 380);
    auto player = playerWithMedia();
    container.attach(player);
    EXPECT_EQ(player->playCalls, 1);

    // Updates, layouts and resizes with the same player change nothing.
    for (int i = 0; i < 3; ++i) {
        container.attach(player);
        container.queue_resize();
        runFor(0.05);
    }
    window->set_default_size(800, 500);
    runFor(0.2);
    EXPECT_EQ(player->playCalls, 1);
}

TEST_F(NativeVideoContainerTest, WaitsUntilItIsInAWindow) {
    NativeVideoContainer container;
    auto player = playerWithMedia();
    container.attach(player);
    runFor(0.1);
    EXPECT_EQ(player->playCalls, 0);

    auto window = windowWith(container, 640, 360);
    EXPECT_EQ(player->playCalls, 1);
}

TEST_F(NativeVideoContainerTest, WaitsForAPositiveHeight) {
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    Gtk::Box filler;
    filler.set_vexpand(true);
    NativeVideoContainer container;
    column.append(filler);
    column.append(container);
    auto window = windowWith(column, 640, 360);
    auto player = playerWithMedia();
    container.attach(player);
    runFor(0.2);
    ASSERT_EQ(container.get_height(), 0);
    ASSERT_GT(container.get_width(), 0);
    EXPECT_EQ(player->playCalls, 0);

    container.set_size_request(-1, 120);
    EXPECT_TRUE(runUntil([&] { return player->playCalls == 1; }, 5));
    runFor(0.1);
    EXPECT_EQ(player->playCalls, 1);
}

TEST_F(NativeVideoContainerTest, ASecondPlayerGetsItsOwnPlay) {
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 360);
    auto first = playerWithMedia();
    auto second = playerWithMedia();
    container.attach(first);
    container.attach(second);
    container.attach(second);
    runFor(0.1);
    EXPECT_EQ(first->playCalls, 1);
    EXPECT_EQ(second->playCalls, 1);
}

TEST_F(NativeVideoContainerTest, APlayerWithoutMediaIsNeverStarted) {
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 360);
    auto player = std::make_shared<FakeMediaPlayer>();
    for (int i = 0; i < 3; ++i) {
        container.attach(player);
        container.queue_resize();
        runFor(0.05);
    }
    EXPECT_EQ(player->playCalls, 0);
}

TEST_F(NativeVideoContainerTest, AReleasedPlayerStartsNothing) {
    NativeVideoContainer container;
    auto player = playerWithMedia();
    std::weak_ptr<FakeMediaPlayer> watched = player;
    container.attach(player);
    player.reset();  // the view held it weakly: it is gone
    EXPECT_TRUE(watched.expired());
    auto window = windowWith(container, 640, 360);
    container.queue_resize();
    runFor(0.1);  // nothing to start, and nothing breaks
}

// The engine's side of a sink: one flat grey 1080p picture, as decoded.
class EngineStandIn {
public:
    explicit EngineStandIn(VideoFrameSink& sink) : m_sink(sink) {
        sink.setTrackProbe([] { return TrackFormat{{1920, 1080}}; });
        m_format = sink.configure({1920, 1088});
    }
    VideoSize draw() {
        void* planes[3] = {};
        void* picture = m_sink.lockPicture(planes);
        for (int i = 0; i < 3; ++i) {
            std::memset(planes[i], i == 0 ? ++m_luma : 128, std::size_t(m_format.pitches[i]) * m_format.lines[i]);
        }
        m_sink.unlockPicture(picture);
        m_sink.displayPicture(picture);
        return m_sink.frameSize();
    }

private:
    VideoFrameSink& m_sink;
    VideoFrameSink::Format m_format;
    std::uint8_t m_luma = 16;
};

::testing::AssertionResult sized(VideoSize seen, unsigned width, unsigned height) {
    if (seen.width == width && seen.height == height) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "picture of " << seen.width << "x" << seen.height;
}

TEST_F(NativeVideoContainerTest, PicturesTakeTheViewsSizeOnceItHasSettled) {
    testing::FakeClock clock;
    NativeVideoContainer container(clock);
    Gtk::Box box;
    box.append(container);
    container.set_hexpand(true);
    container.set_size_request(640, 360);
    auto window = windowWith(box, 640, 360);
    auto player = playerWithMedia();
    player->sink = VideoFrameSink::create();
    EngineStandIn engine(*player->sink);
    container.attach(player);
    ASSERT_EQ(player->playCalls, 1);
    // The first size is taken at once.
    EXPECT_TRUE(sized(engine.draw(), 640, 360));

    // A drag: the size changes every 0.1 s; the pictures keep their size,
    // drawn scaled, until it has stood still for the settling time.
    for (int width : {700, 760, 800}) {
        container.set_size_request(width, width * 9 / 16);
        ASSERT_TRUE(runUntil([&] { return container.get_width() == width; }, 5));
        clock.advance(0.1);
        EXPECT_TRUE(sized(engine.draw(), 640, 360)) << width;
    }
    clock.advance(NativeVideoContainer::kSizeSettleSeconds - 0.1 - 0.01);
    EXPECT_TRUE(sized(engine.draw(), 640, 360));
    clock.advance(0.02);
    EXPECT_TRUE(sized(engine.draw(), 800, 450));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Back to a size already told: nothing to wait for.
    container.set_size_request(800, 450);
    runFor(0.1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The first node drawn from cairo in a snapshot's tree.
GskRenderNode* cairoNodeIn(GskRenderNode* node) {
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CAIRO_NODE:
        return node;
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
            if (GskRenderNode* found = cairoNodeIn(gsk_container_node_get_child(node, i))) {
                return found;
            }
        }
        return nullptr;
    case GSK_CLIP_NODE:
        return cairoNodeIn(gsk_clip_node_get_child(node));
    case GSK_TRANSFORM_NODE:
        return cairoNodeIn(gsk_transform_node_get_child(node));
    default:
        return nullptr;
    }
}

TEST_F(NativeVideoContainerTest, UnderCairoAPictureIsDrawnOnceWhateverIsRedrawnOverIt) {
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 360);
    if (!GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(GTK_NATIVE(window->gobj())))) {
        GTEST_SKIP() << "GL draws the picture as a texture";
    }
    auto player = playerWithMedia();
    player->sink = VideoFrameSink::create();
    EngineStandIn engine(*player->sink);
    container.attach(player);
    engine.draw();
    // The picture's node, as the window would draw it now.
    auto pictureNode = [&] {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gtk_widget_snapshot_child(GTK_WIDGET(window->gobj()), GTK_WIDGET(container.gobj()), snapshot);
        GskRenderNode* tree = gtk_snapshot_free_to_node(snapshot);
        GskRenderNode* node = tree ? cairoNodeIn(tree) : nullptr;
        if (node) {
            gsk_render_node_ref(node);
        }
        if (tree) {
            gsk_render_node_unref(tree);
        }
        return node;
    };
    GskRenderNode* first = pictureNode();
    ASSERT_TRUE(first);
    // Redrawn for something else (the bars, a button over it): the same
    // node, which GTK's comparison of frames then leaves out.
    container.queue_draw();
    GskRenderNode* again = pictureNode();
    EXPECT_EQ(again, first);
    engine.draw();
    runFor(0.05);  // the view hears of it
    GskRenderNode* next = pictureNode();
    EXPECT_NE(next, first);
    // A new size for the same picture is a new node too.
    container.set_size_request(800, 450);
    ASSERT_TRUE(runUntil([&] { return container.get_width() == 800; }, 5));
    GskRenderNode* resized = pictureNode();
    EXPECT_NE(resized, next);
    for (GskRenderNode* node : {first, again, next, resized}) {
        if (node) {
            gsk_render_node_unref(node);
        }
    }
}

TEST(NativeVideoSurfaceTest, EachNewPlayerGetsAContainerOfItsOwn) {
    testing::ensureGtk();
    NativeVideoSurface surface;
    Gtk::Window window;
    window.set_default_size(640, 360);
    window.set_child(surface);
    window.present();
    auto first = playerWithMedia();
    surface.setPlayer(first);
    ASSERT_TRUE(runUntil([&] { return first->playCalls == 1; }, 10));
    // Held, so that a new container cannot take its address.
    GtkWidget* container = GTK_WIDGET(g_object_ref(surface.container()->gobj()));

    surface.setPlayer(first);  // an update with the same player
    runFor(0.1);
    EXPECT_EQ(surface.container()->gobj(), container);
    EXPECT_EQ(first->playCalls, 1);

    auto second = playerWithMedia();
    surface.setPlayer(second);
    EXPECT_TRUE(runUntil([&] { return second->playCalls == 1; }, 10));
    EXPECT_NE(surface.container()->gobj(), container);
    EXPECT_EQ(gtk_widget_get_parent(container), nullptr);
    EXPECT_EQ(first->playCalls, 1);
    g_object_unref(container);
}

// --- The real engine ---

struct Rgba {
    int r, g, b, a;
};

// Renders the view as it is on screen and reads its pixels back.
class Rendered {
public:
    Rendered(Gtk::Widget& widget, Gtk::Window& window) {
        m_width = widget.get_width();
        m_height = widget.get_height();
        // Snapshotted through its window, the view draws afresh.
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gtk_widget_snapshot_child(GTK_WIDGET(window.gobj()), widget.gobj(), snapshot);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(m_width), float(m_height));
        if (!gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(window.gobj()), &bounds)) {
            ADD_FAILURE() << "the view is not inside its window";
        }
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
        m_pixels.resize(std::size_t(m_width) * m_height * 4);
        if (node) {
            GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
            // Downloads as cairo's ARGB32: B, G, R, A in memory here.
            gdk_texture_download(texture, m_pixels.data(), std::size_t(m_width) * 4);
            g_object_unref(texture);
            gsk_render_node_unref(node);
        }
    }

    Rgba at(int x, int y) const {
        const auto* p = &m_pixels[(std::size_t(y) * m_width + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
};

::testing::AssertionResult looksLike(Rgba seen, Rgba wanted, int tolerance = 60) {
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(seen.r, wanted.r) && close(seen.g, wanted.g) && close(seen.b, wanted.b) &&
        close(seen.a, wanted.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "saw (" << seen.r << ", " << seen.g << ", " << seen.b
                                         << ", " << seen.a << ")";
}

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kNothing{0, 0, 0, 0};

class NativeVideoContainerEngineTest : public NativeVideoContainerTest {
protected:
    void SetUp() override {
        NativeVideoContainerTest::SetUp();
        m_instance = VlcInstance::create({"--aout=dummy", "--avcodec-hw=none"});
        ASSERT_TRUE(m_instance);
        m_factory = std::make_unique<VlcMediaPlayerFactory>(m_instance);
    }
    void TearDown() override {
        EXPECT_TRUE(runUntil([&] { return m_factory->waitForReleases(0); }, 30));
        m_factory.reset();
    }

    // Plays the bands in a view of the given size until pictures show.
    std::shared_ptr<MediaPlayer> playBands(NativeVideoContainer& container) {
        auto player = m_factory->create();
        EXPECT_TRUE(player->setMedia(MediaFixtures::fileUri(MediaFixtures::backend("bands-16x9.mp4")), {}));
        container.attach(player);
        EXPECT_TRUE(runUntil([&] { return player->statistics().displayedPictures >= 3; }, 20));
        runFor(0.2);
        return player;
    }

    std::shared_ptr<VlcInstance> m_instance;
    std::unique_ptr<VlcMediaPlayerFactory> m_factory;
};

TEST_F(NativeVideoContainerEngineTest, ShowsThePictureAtItsAspectOnBlack) {
    struct Case {
        std::string name;
        int width, height;
    };
    for (const auto& c : {Case{"wide view: bars left and right", 800, 300},
                          Case{"tall view: bars above and below", 360, 480}}) {
        SCOPED_TRACE(c.name);
        NativeVideoContainer container;
        auto window = windowWith(container, c.width, c.height);
        auto player = playBands(container);
        Rendered view(container, *window);
        ASSERT_EQ(view.width(), c.width);
        ASSERT_EQ(view.height(), c.height);

        // Where a 16:9 picture fits, centred.
        const double scale = std::min(c.width / 640.0, c.height / 360.0);
        const int pw = int(640 * scale), ph = int(360 * scale);
        const int left = (c.width - pw) / 2, top = (c.height - ph) / 2;
        const int midY = top + ph / 2;
        EXPECT_TRUE(looksLike(view.at(left + pw / 6, midY), kRed)) << "left third";
        EXPECT_TRUE(looksLike(view.at(left + pw / 2, midY), kGreen)) << "middle third";
        EXPECT_TRUE(looksLike(view.at(left + pw * 5 / 6, midY), kBlue)) << "right third";
        // The engine's padding rows at the bottom must not show.
        EXPECT_TRUE(looksLike(view.at(left + pw / 2, top + ph - 3), kGreen)) << "bottom edge";
        EXPECT_TRUE(looksLike(view.at(left + pw / 2, top + 2), kGreen)) << "top edge";
        if (left > 4) {
            EXPECT_TRUE(looksLike(view.at(left / 2, midY), kBlack)) << "left bar";
            EXPECT_TRUE(looksLike(view.at(c.width - left / 2 - 1, midY), kBlack)) << "right bar";
        }
        if (top > 4) {
            EXPECT_TRUE(looksLike(view.at(c.width / 2, top / 2), kBlack)) << "top bar";
            EXPECT_TRUE(looksLike(view.at(c.width / 2, c.height - top / 2 - 1), kBlack)) << "bottom bar";
        }
        m_factory->releaseInBackground(player);
    }
}

TEST_F(NativeVideoContainerEngineTest, AfterAResizeThePicturesTakeTheNewSizeWithoutABlackFrame) {
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 360);
    auto player = playBands(container);
    auto sink = player->frameSink();
    ASSERT_TRUE(sized(sink->frameSize(), 640, 360));

    window->set_default_size(320, 180);
    ASSERT_TRUE(runUntil([&] { return container.get_width() == 320 && container.get_height() == 180; }, 5));
    const auto before = player->statistics().displayedPictures;
    const double start = g_get_monotonic_time() / 1e6;
    double took = -1;
    int black = 0;
    // Until the pictures come at the new size, and a little beyond, every
    // drawing of the view shows the picture.
    while (g_get_monotonic_time() / 1e6 - start < 1.5) {
        runFor(0.04);
        Rendered view(container, *window);
        if (looksLike(view.at(160, 90), kBlack, 40)) {
            ++black;
        }
        if (took < 0 && sized(sink->frameSize(), 320, 180)) {
            took = g_get_monotonic_time() / 1e6 - start;
        }
    }
    EXPECT_GE(took, 0) << "the pictures never took the new size";
    EXPECT_LT(took, 1.0);
    EXPECT_EQ(black, 0) << "drawings without the picture";
    EXPECT_GE(player->statistics().displayedPictures, before + 25) << "pictures in 1.5 s of 25 fps";
    Rendered view(container, *window);
    EXPECT_TRUE(looksLike(view.at(160 / 6, 90), kRed));
    EXPECT_TRUE(looksLike(view.at(160, 90), kGreen));
    EXPECT_TRUE(looksLike(view.at(320 * 5 / 6, 90), kBlue));
}

// The steepest step between two neighbouring pixels of one row, over the
// rows of the lower half that carry bright text, and how many rows do.
struct TextEdges {
    int steepest = 0;
    int rows = 0;
};

TextEdges textEdges(const Rendered& view) {
    TextEdges edges;
    for (int y = view.height() / 2; y < view.height(); ++y) {
        bool bright = false;
        for (int x = 1; x < view.width(); ++x) {
            const Rgba a = view.at(x - 1, y), b = view.at(x, y);
            bright = bright || (b.r > 200 && b.g > 200 && b.b > 200);
            edges.steepest = std::max(edges.steepest, std::abs(a.g - b.g));
        }
        edges.rows += bright ? 1 : 0;
    }
    return edges;
}

// The engine draws text into the picture at the picture's size: a 320 × 180
// source shown in a view three times as large keeps its text sharp, as if
// drawn at the view's size.
TEST_F(NativeVideoContainerEngineTest, SubtitlesOfASmallSourceAreDrawnAtTheViewsSize) {
    NativeVideoContainer container;
    auto window = windowWith(container, 960, 540);
    auto player = m_factory->create();
    ASSERT_TRUE(player->setMedia(MediaFixtures::fileUri(MediaFixtures::subtitledSmall()), {}));
    container.attach(player);
    ASSERT_TRUE(runUntil([&] { return player->statistics().displayedPictures >= 3; }, 20));
    ASSERT_TRUE(runUntil([&] { return !player->subtitleTrackNames().empty(); }, 5));
    player->selectSubtitleTrack(0);
    TextEdges edges;
    // The line shows from the start; give the text renderer a few pictures.
    runUntil([&] {
        runFor(0.1);
        edges = textEdges(Rendered(container, *window));
        return edges.rows > 0;
    }, 5);
    ASSERT_GT(edges.rows, 0) << "no subtitle seen";
    // Drawn at 320 × 180 and enlarged three times, no step exceeds about a
    // third of the full white-to-black one.
    EXPECT_GE(edges.steepest, 160);
    // The text is as tall as the engine draws it for a 540-row picture, not
    // three times a 180-row one's rounding.
    EXPECT_GE(edges.rows, 12);
    m_factory->releaseInBackground(player);
}

TEST_F(NativeVideoContainerEngineTest, AClipShowsOnlyItsPart) {
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 360);
    auto player = playBands(container);
    // The left half only: the picture keeps the whole view's layout.
    container.setClip(Gdk::Rectangle(0, 0, 320, 360));
    runFor(0.2);
    Rendered view(container, *window);
    EXPECT_TRUE(looksLike(view.at(100, 180), kRed));
    EXPECT_TRUE(looksLike(view.at(300, 180), kGreen));
    EXPECT_TRUE(looksLike(view.at(400, 180), kNothing));
    EXPECT_TRUE(looksLike(view.at(600, 180), kNothing));
}

TEST_F(NativeVideoContainerEngineTest, StillPicturesKeepCountingButAPauseDoesNot) {
    // The bands never change, yet each new picture counts; the engine's
    // repeats of the paused picture do not.
    NativeVideoContainer container;
    auto window = windowWith(container, 640, 360);
    auto player = playBands(container);
    const auto before = player->statistics().displayedPictures;
    runFor(1.0);
    const auto playing = player->statistics().displayedPictures - before;
    EXPECT_GE(playing, 15u) << "pictures in one second of 25 fps";

    player->setPause(true);
    runFor(0.5);
    const auto paused = player->statistics().displayedPictures;
    runFor(1.0);
    EXPECT_LE(player->statistics().displayedPictures, paused + 1);
}

} // namespace
} // namespace aurelune
