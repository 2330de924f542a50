/*
 * The sink is driven here by hand, without a media engine. A test configures it with an offered
 * size, checks the format it answers with, and then has drawPicture lock, fill, unlock and display
 * one picture in that format. The result is read back as a texture or as a cairo frame.
 * Configuring comes first, because the planes are filled by the pitches and lines of the returned
 * format. The last test follows the memory behind cairo frames: a held frame keeps its pixels, a
 * released one may be drawn over.
 */
#include "player/engine/VideoFrameSink.hpp"
#include "support/GtkTest.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <memory>

namespace aurelune {
namespace {

// The limit is inclusive: 8192 passes and 8193 does not. The overflowing row is 0x40000000 pixels
// wide, which at four bytes a pixel is 2^32 and would wrap to zero in 32 bits.
TEST(VideoFrameSinkTest, PictureSizesFromTheMediaAreBounded) {
    struct Row {
        const char* name;
        unsigned width, height;
        bool accepted;
    } rows[] = {
        {"padded small picture", 320, 194, true},
        {"odd sides", 853, 481, true},
        {"ultra HD", 3840, 2160, true},
        {"largest side", 8192, 8192, true},
        {"too wide", 8193, 100, false},
        {"too tall", 100, 100000, false},
        {"overflowing row", 0x40000000u, 2, false},
        {"empty", 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto sink = VideoFrameSink::create();
        auto format = sink->configure({row.width, row.height});
        // A refused size is reported by zero buffers, so the other fields are looked at only for
        // accepted rows.
        EXPECT_EQ(format.engineBuffers > 0, row.accepted);
        if (row.accepted) {
            EXPECT_EQ(format.size.width, row.width);
            EXPECT_GE(format.pitches[0], row.width);
            EXPECT_GE(format.lines[0], row.height);
            for (int plane = 1; plane < 3; ++plane) {
                // The two chroma planes have half the luma's sides, rounded up so that an odd last
                // column or row keeps its colour: 853 × 481 needs at least 427 × 241.
                EXPECT_GE(format.pitches[plane], (row.width + 1) / 2);
                EXPECT_GE(format.lines[plane], (row.height + 1) / 2);
            }
        }
    }
}

// The offered size may carry decoder padding, such as 1088 rows for 1080. The track's size
// replaces it only where the two belong together; a 640 × 360 offer stays as it is beside a 1920 ×
// 1080 track.
TEST(VideoFrameSinkTest, AsksTheEngineForTheVisiblePictureOfTheTrack) {
    struct Row {
        const char* name;
        VideoSize offered;
        TrackFormat track;
        VideoSize asked;
    } rows[] = {
        {"padded 1080p", {1920, 1088}, {{1920, 1080}}, {1920, 1080}},
        {"no track known yet", {1920, 1088}, {}, {1920, 1088}},
        {"another track's size", {640, 360}, {{1920, 1080}}, {640, 360}},
        {"turned by the engine", {1088, 1920}, {{1920, 1080}, 1, 1, true}, {1080, 1920}},
        {"turn not applied", {1920, 1088}, {{1920, 1080}, 1, 1, true}, {1920, 1080}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto sink = VideoFrameSink::create();
        // The probe refers to the loop's row. The sink is made inside the loop body and goes
        // before the next row, so the reference does not outlive it.
        sink->setTrackProbe([&] { return row.track; });
        auto format = sink->configure(row.offered);
        EXPECT_EQ(format.size.width, row.asked.width);
        EXPECT_EQ(format.size.height, row.asked.height);
    }
}

// Hands the sink one flat grey picture, as the engine would.
void drawPicture(VideoFrameSink& sink, const VideoFrameSink::Format& format, std::uint8_t luma) {
    // Filled in by lockPicture. The handle it returns names the same picture in the unlock and
    // display calls below.
    void* planes[3] = {};
    void* picture = sink.lockPicture(planes);
    // The whole plane is filled, padding included. The cast makes the product a size_t rather than
    // a 32-bit unsigned.
    std::memset(planes[0], luma, std::size_t(format.pitches[0]) * format.lines[0]);
    for (int i = 1; i < 3; ++i) {
        // 128 is the neutral chroma value, so the luma alone decides the shade.
        std::memset(planes[i], 128, std::size_t(format.pitches[i]) * format.lines[i]);
    }
    // Unlocking ends the writing, so it comes before the picture is displayed.
    sink.unlockPicture(picture);
    sink.displayPicture(picture);
}

TEST(VideoFrameSinkTest, PicturesTakeTheSizeOfTheirView) {
    testing::ensureGtk();
    auto sink = VideoFrameSink::create();
    sink->setTrackProbe([] { return TrackFormat{{1920, 1080}}; });
    // Configured once for the whole test: the steps below change the view only, and the same
    // engine format must serve them all.
    const auto format = sink->configure({1920, 1088});
    ASSERT_GT(format.engineBuffers, 0u);
    struct Step {
        const char* name;
        VideoSize view;
        int scaleFactor;
        VideoSize picture;
    } steps[] = {
        {"no view yet", {0, 0}, 1, {1920, 1080}},
        {"default window", {1280, 760}, 1, {1280, 720}},
        {"tall view", {360, 480}, 1, {360, 202}},
        {"scale factor 2", {640, 380}, 2, {1280, 720}},
        {"full screen", {1920, 1080}, 1, {1920, 1080}},
    };
    std::uint8_t luma = 16;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Set before drawing, since the size is checked on the picture drawn after the change.
        sink->setViewSize(step.view, step.scaleFactor);
        drawPicture(*sink, format, luma += 20);
        EXPECT_EQ(sink->frameSize().width, step.picture.width);
        EXPECT_EQ(sink->frameSize().height, step.picture.height);
        auto texture = sink->texture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->get_width(), int(step.picture.width));
        EXPECT_EQ(texture->get_height(), int(step.picture.height));
    }
    // One picture is drawn per step, and a change of view adds none to the count.
    EXPECT_EQ(sink->displayedPictures(), std::size(steps));
}

// What GTK's cairo renderer does with a frame: paint it into a recording,
// which is replayed later, maybe more than once.
class Recorded {
public:
    // Copying the hold keeps the frame's pixels from being drawn over for as long as this
    // recording lives.
    explicit Recorded(const VideoFrameSink::CairoFrame& frame) : m_hold(frame.hold) {
        const int w = cairo_image_surface_get_width(frame.surface);
        const int h = cairo_image_surface_get_height(frame.surface);
        const cairo_rectangle_t extents{0, 0, double(w), double(h)};
        m_recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(m_recording);
        cairo_set_source_surface(cr, frame.surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Recorded() { cairo_surface_destroy(m_recording); }
    Recorded(const Recorded&) = delete;
    Recorded& operator=(const Recorded&) = delete;

    // The blue, green and red of the replayed picture's first pixel.
    std::uint32_t replayed() const {
        // One pixel is enough, as the pictures are flat. Replaying into a fresh target shows what
        // the recording yields now.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_surface(cr, m_recording, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(target);
        const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target));
        cairo_surface_destroy(target);
        // RGB24 leaves the top byte undefined, so it is masked off before comparing.
        return pixel & 0xffffffu;
    }

private:
    // The destructor's body destroys the recording first and this member is released after it, so
    // the pixels outlast the recording that refers to them.
    std::shared_ptr<const void> m_hold;
    cairo_surface_t* m_recording = nullptr;
};

// Reads the frame's memory directly, without cairo painting it, as the reference for what a replay
// should show.
std::uint32_t firstPixel(const VideoFrameSink::CairoFrame& frame) {
    return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(frame.surface)) & 0xffffffu;
}

TEST(VideoFrameSinkTest, ACairoFrameShowsItsOwnPictureWhileHeldAndTheNewestOnceReused) {
    testing::ensureGtk();
    auto sink = VideoFrameSink::create();
    const auto format = sink->configure({64, 32});
    ASSERT_GT(format.engineBuffers, 0u);
    // Before the first picture there is no surface to show.
    EXPECT_FALSE(sink->cairoFrame().surface);

    drawPicture(*sink, format, 60);
    auto dark = sink->cairoFrame();
    ASSERT_TRUE(dark.surface);
    EXPECT_EQ(cairo_image_surface_get_format(dark.surface), CAIRO_FORMAT_RGB24);
    EXPECT_EQ(cairo_image_surface_get_width(dark.surface), 64);
    auto recorded = std::make_unique<Recorded>(dark);
    const std::uint32_t darkPixel = firstPixel(dark);

    // Held by the recording: the next picture goes elsewhere.
    drawPicture(*sink, format, 200);
    const auto bright = sink->cairoFrame();
    EXPECT_NE(bright.surface, dark.surface);
    EXPECT_GT(bright.sequence, dark.sequence);
    EXPECT_NE(firstPixel(bright), darkPixel);
    EXPECT_EQ(recorded->replayed(), darkPixel);
    EXPECT_EQ(firstPixel(dark), darkPixel);

    // Let go, the dark picture's memory takes the next one. A recording of
    // it shows the new picture, not what cairo saw there before.
    const cairo_surface_t* darkSurface = dark.surface;
    // The recording and the frame each have a hold, and both must go before the memory can be
    // reused. The bright frame is still held, so its memory is not available.
    recorded.reset();
    dark.hold.reset();
    drawPicture(*sink, format, 120);
    const auto middle = sink->cairoFrame();
    // Without the same surface the check on stale contents below would prove nothing, so the test
    // stops here.
    ASSERT_EQ(middle.surface, darkSurface) << "the test needs the freed picture back";
    const std::uint32_t middlePixel = firstPixel(middle);
    EXPECT_NE(middlePixel, darkPixel);
    EXPECT_EQ(Recorded(middle).replayed(), middlePixel);
}

} // namespace
} // namespace aurelune
