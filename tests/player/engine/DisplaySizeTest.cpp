/*
 * Two tables check how large a video picture is drawn. The first passes an offered size and a
 * track format through sourcePictureFor, which settles the visible picture, and then through
 * displaySize, which fits that into the view. The second asks enginePicture what to draw when
 * subtitles may be present. Rows share nothing but constants, and a trace names the row that
 * fails.
 */
#include "player/engine/DisplaySize.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

TEST(DisplaySizeTest, PicturesFitTheViewInDevicePixelsAtTheDisplayedAspect) {
    const TrackFormat hd{{1920, 1080}};
    // The track keeps its unturned size, while the row using it offers 1088 × 1920, already
    // turned. Fitting 1080 × 1920 to a height of 760 gives a width of 427.5, expected as the even
    // 428.
    const TrackFormat turned{{1920, 1080}, 1, 1, true};
    // 720 × 576 samples, 16:15 each: shown 4:3 as 768 × 576.
    const TrackFormat pal{{720, 576}, 16, 15};
    // The same, a quarter turn: 576 × 720 samples, 15:16 each.
    const TrackFormat turnedPal{{720, 576}, 16, 15, true};
    struct Row {
        const char* name;
        TrackFormat track;
        VideoSize offered;
        VideoSize view;
        // Multiplies the view into device pixels: 640 × 380 at factor 2 is 1280 × 760, which holds
        // a 1280 × 720 picture.
        int scaleFactor;
        // Sides are even: a width of 360 gives 202.5 rows, expected as 202.
        VideoSize shown;
    } rows[] = {
        {"default window", hd, {1920, 1088}, {1280, 760}, 1, {1280, 720}},
        {"tall view, even sides", hd, {1920, 1088}, {360, 480}, 1, {360, 202}},
        {"view larger than the source", hd, {1920, 1088}, {2560, 1600}, 1, {1920, 1080}},
        {"full screen", hd, {1920, 1088}, {1920, 1080}, 1, {1920, 1080}},
        {"scale factor 2", hd, {1920, 1088}, {640, 380}, 2, {1280, 720}},
        {"scale factor 2, larger than the source", hd, {1920, 1088}, {1280, 760}, 2, {1920, 1080}},
        {"view without a size", hd, {1920, 1088}, {0, 0}, 1, {1920, 1080}},
        {"view without a height", hd, {1920, 1088}, {800, 0}, 1, {1920, 1080}},
        {"preview tile", hd, {1920, 1088}, {400, 225}, 1, {400, 224}},
        {"rotated source", turned, {1088, 1920}, {1280, 760}, 1, {428, 760}},
        {"anamorphic source", pal, {720, 576}, {1280, 760}, 1, {768, 576}},
        {"anamorphic source, small view", pal, {720, 576}, {360, 480}, 1, {360, 270}},
        {"rotated anamorphic source", turnedPal, {576, 720}, {1280, 760}, 1, {570, 760}},
        {"odd source, never enlarged", {{853, 480}}, {864, 480}, {1280, 760}, 1, {852, 480}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SourcePicture source = sourcePictureFor(row.offered, row.track);
        const VideoSize shown = displaySize(source, row.view, row.scaleFactor);
        EXPECT_EQ(shown.width, row.shown.width);
        EXPECT_EQ(shown.height, row.shown.height);
    }
}

TEST(DisplaySizeTest, MediaWithSubtitlesIsDrawnAtTheViewsSizeWhenThatIsLarger) {
    // Enlarging takes subtitles, a view with a size and a fit larger than the source. The PAL
    // source shows as 768 × 576; at 760 rows it is 1013.3 wide, expected as 1014.
    const SourcePicture small{{320, 180}};
    const SourcePicture hd{{1920, 1080}};
    const SourcePicture pal{{720, 576}, 16, 15};
    struct Row {
        const char* name;
        SourcePicture source;
        bool subtitles;
        VideoSize view;
        int scaleFactor;
        SourcePicture drawn;
    } rows[] = {
        {"no subtitles: the source", small, false, {960, 540}, 1, small},
        {"small source, larger view", small, true, {960, 540}, 1, {{960, 540}}},
        {"small source, scale factor 2", small, true, {640, 380}, 2, {{1280, 720}}},
        {"small source, view without a size", small, true, {0, 0}, 1, small},
        {"source larger than the view", hd, true, {1280, 760}, 1, hd},
        {"anamorphic source, square pixels", pal, true, {1280, 760}, 1, {{1014, 760}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SourcePicture drawn = enginePicture(row.source, row.subtitles, row.view, row.scaleFactor);
        EXPECT_EQ(drawn.size.width, row.drawn.size.width);
        EXPECT_EQ(drawn.size.height, row.drawn.size.height);
        // Cross-multiplied, so equal ratios match whatever their terms, and no division rounds.
        EXPECT_EQ(drawn.sarNum * row.drawn.sarDen, row.drawn.sarNum * drawn.sarDen);
    }
}

} // namespace
} // namespace aurelune
