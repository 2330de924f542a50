/*
 * Checks the preview's layout and status rules on plain values, without a window. placeLivePreview
 * turns a page message and the overlay's size into a kind, a clip and a video rectangle;
 * layoutPreviewPill and previewSoundFrame then place the parts inside such a clip, and
 * livePreviewStatus turns the player's state into what those parts show. Each test is a table
 * whose row name appears in a failure.
 */
#include "player/window/LivePreviewLayout.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace aurelune {
namespace {

using Kind = PreviewPlacement::Kind;

// Sets neither "top" nor "visible", so rows that use it alone also pin the defaults: no header
// band, and visible.
json::Value tile(double x, double y, double width, double height) {
    return {{"key", "live:1"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// Works on its own copy of the message, so the shared `plain` stays intact from row to row.
json::Value with(json::Value message, const char* name, json::Value value) {
    message[name] = std::move(value);
    return message;
}

TEST(LivePreviewLayoutTest, PlacesTheTileBelowThePagesTopBand) {
    struct Case {
        const char* name;
        json::Value message;
        Kind kind;
        PreviewRect clip;
        PreviewRect video;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const json::Value plain = tile(100, 200, 400, 225);
    // A missing field needs erase on a copy, since with() can only set one.
    json::Value noWidth = plain;
    noWidth.erase("width");
    const std::vector<Case> cases = {
        {"a tile in full view", plain, Kind::Shown, {100, 200, 400, 225}, {0, 0, 400, 225}},
        {"width 0", tile(100, 200, 0, 225), Kind::Ignored, {}, {}},
        {"height 10000", tile(100, 200, 400, 10000), Kind::Ignored, {}, {}},
        {"height just below 10000", tile(0, 0, 10, 9999.5), Kind::Shown, {0, 0, 10, 800},
         {0, 0, 10, 9999.5}},
        {"a NaN coordinate", tile(nan, 200, 400, 225), Kind::Ignored, {}, {}},
        {"a width that is text", with(plain, "width", "400"), Kind::Ignored, {}, {}},
        {"no width", noWidth, Kind::Ignored, {}, {}},
        {"a negative height", tile(100, 200, 400, -5), Kind::Ignored, {}, {}},
        {"partly under a 60 header: clipped below it, the video offset upwards",
         with(tile(100, 20, 400, 225), "top", 60), Kind::Shown, {100, 60, 400, 185},
         {0, -40, 400, 225}},
        {"entirely under the header", with(tile(100, 0, 400, 50), "top", 60), Kind::Hidden, {}, {}},
        {"visible false", with(plain, "visible", false), Kind::Hidden, {100, 200, 400, 225},
         {0, 0, 400, 225}},
        {"visible that is not a flag counts as visible", with(plain, "visible", "non"),
         Kind::Shown, {100, 200, 400, 225}, {0, 0, 400, 225}},
        {"top above the height hides everything", with(plain, "top", 5000), Kind::Hidden, {}, {}},
        {"a negative top counts as 0", with(tile(100, -30, 400, 225), "top", -50), Kind::Shown,
         {100, 0, 400, 195}, {0, -30, 400, 225}},
        {"past the right and bottom edges", tile(1100, 700, 400, 225), Kind::Shown,
         {1100, 700, 180, 100}, {0, 0, 400, 225}},
        {"wholly outside", tile(1300, 0, 400, 225), Kind::Hidden, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In an overlay of 1280 × 800, a 400 × 225 tile at (1100, 700) keeps 1280 - 1100 = 180 by
        // 800 - 700 = 100. The video keeps its full size and is placed relative to the clip: a
        // tile at y 20 under a 60 header has its clip at 60 and its video at 20 - 60 = -40.
        const auto placement = placeLivePreview(c.message, 1280, 800);
        EXPECT_EQ(placement.kind, c.kind);
        // A message with "visible" false still yields its rectangles, so that row is compared too.
        // Rows with an empty expected clip check the kind alone.
        if (c.kind == Kind::Shown || !c.clip.empty()) {
            EXPECT_EQ(placement.clip, c.clip);
            EXPECT_EQ(placement.video, c.video);
        }
    }
}

TEST(LivePreviewLayoutTest, PillAndButtonFrames) {
    struct Case {
        const char* name;
        double clipWidth, clipHeight, textWidth;
        bool spinner;
        PreviewPillFrames frames;
        PreviewRect sound;
    };
    // The badge is the text rounded up plus 8, and the pill adds 10 at the right: 60.2 gives 69,
    // and 30 + 69 + 10 = 109 with the spinner. Without it the badge starts at 10, so 60 gives 10 +
    // 68 + 10 = 88. The cap applies to the pill and the badge shrinks with it: 200 - 24 = 176
    // leaves 136.
    const std::vector<Case> cases = {
        {"with the spinner", 400, 225, 60.2, true,
         {{12, 12, 109, 26}, {9, 6, 14, 14}, {30, 5, 69, 16}}, {255, 183, 135, 30}},
        {"without it", 400, 225, 60, false,
         {{12, 12, 88, 26}, {9, 6, 14, 14}, {10, 5, 68, 16}}, {255, 183, 135, 30}},
        {"a long text stops at the clip less 24", 200, 120, 500, true,
         {{12, 12, 176, 26}, {9, 6, 14, 14}, {30, 5, 136, 16}}, {55, 78, 135, 30}},
        {"a narrow clip puts the button 8 from the left", 152, 120, 20, false,
         {{12, 12, 48, 26}, {9, 6, 14, 14}, {10, 5, 28, 16}}, {8, 78, 135, 30}},
        {"a clip narrower than 24 gives no pill", 20, 120, 20, true,
         {{12, 12, 0, 26}, {9, 6, 14, 14}, {30, 5, 0, 16}}, {8, 78, 135, 30}},
        {"a clip lower than 38 keeps the pill on its bottom edge", 400, 30, 20, false,
         {{12, 4, 48, 26}, {9, 6, 14, 14}, {10, 5, 28, 16}}, {255, -12, 135, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = layoutPreviewPill(c.clipWidth, c.clipHeight, c.textWidth, c.spinner);
        EXPECT_EQ(frames.pill, c.frames.pill);
        EXPECT_EQ(frames.spinner, c.frames.spinner);
        EXPECT_EQ(frames.badge, c.frames.badge);
        // The button sits 10 from the right and 12 from the bottom: 400 - 135 - 10 = 255 and 225 -
        // 30 - 12 = 183. The left edge never goes below 8 (152 - 145 would be 7), but the top may
        // turn negative: 30 - 42 = -12.
        EXPECT_EQ(previewSoundFrame(c.clipWidth, c.clipHeight), c.sound);
    }
}

TEST(LivePreviewLayoutTest, Status) {
    struct Case {
        const char* name;
        PreviewState state;
        PreviewStatus status;
    };
    const std::string refused = "La source refuse cette chaîne.";
    // The first row sets an error, loading and a recovery text together, to show that the error
    // wins over both.
    const std::vector<Case> cases = {
        {"an error shows itself and offers a retry",
         {refused, true, "Reprise du direct…", true, kPreviewSoundOff},
         {refused, refused, false, std::string(kPreviewRetry), true}},
        {"loading", {"", true, "", false, kPreviewSoundOn},
         {std::string("Chargement…"), std::string(""), true, std::nullopt, false}},
        {"loading in a recovery shows its text", {"", true, "Reconnexion du direct…", true,
                                                  kPreviewRetry},
         {std::string("Reconnexion du direct…"), std::string(""), true, std::nullopt, false}},
        {"pictures after a retry turn the button back to sound",
         {"", false, "", true, kPreviewRetry},
         {std::string("\u25CF En direct"), std::string(""), false, std::string(kPreviewSoundOn),
          true}},
        {"pictures keep the chosen sound", {"", false, "", true, kPreviewSoundOff},
         {std::string("\u25CF En direct"), std::string(""), false, std::nullopt, true}},
        {"nothing yet changes nothing", {"", false, "", false, kPreviewSoundOn}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(livePreviewStatus(c.state), c.status);
    }
}

} // namespace
} // namespace aurelune
