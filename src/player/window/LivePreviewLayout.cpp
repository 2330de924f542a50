/*
 * Works out the preview's geometry and texts from plain values, keeping no state of its own. The
 * tile's message becomes a clip in the web view and a video frame inside that clip; the clip's
 * size then places the pill and the sound button. The status function returns only the changes to
 * apply to what is on screen.
 */
#include "player/window/LivePreviewLayout.hpp"

#include <algorithm>
#include <cmath>

namespace aurelune {

namespace {

constexpr double maximumSide = 10000;
constexpr double pillInset = 12;
constexpr double pillHeight = 26;

bool usableSide(double side) {
    return std::isfinite(side) && side > 0 && side < maximumSide;
}

PreviewRect intersection(const PreviewRect& a, const PreviewRect& b) {
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch count as apart, so the result is either empty or has a real
    // area.
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

} // namespace

PreviewPlacement placeLivePreview(const json::Value& message, double webWidth, double webHeight) {
    auto x = json::numberAt(message, "x");
    auto y = json::numberAt(message, "y");
    auto width = json::numberAt(message, "width");
    auto height = json::numberAt(message, "height");
    if (!x || !y || !width || !height || !std::isfinite(*x) || !std::isfinite(*y) ||
        !usableSide(*width) || !usableSide(*height)) {
        return {};
    }
    const PreviewRect tile{*x, *y, *width, *height};
    double top = json::numberAt(message, "top").value_or(0);
    // A band taller than the web view is cut to its height, which leaves no visible area and hides
    // the preview.
    top = std::isfinite(top) ? std::clamp(top, 0.0, std::max(webHeight, 0.0)) : 0;
    const PreviewRect visibleArea{0, top, webWidth, webHeight - top};
    PreviewPlacement placement;
    placement.clip = intersection(tile, visibleArea);
    // The video keeps the tile's full size and is shifted back by what the clip cuts off. A tile
    // at 100, 40 of 320 × 180 under a band of 60 gives a clip at 100, 60 of 320 × 160 and a video
    // at 0, -20 of 320 × 180.
    placement.video = {tile.x - placement.clip.x, tile.y - placement.clip.y, tile.width,
                       tile.height};
    const bool visible = json::boolAt(message, "visible").value_or(true);
    placement.kind = placement.clip.empty() || !visible ? PreviewPlacement::Kind::Hidden
                                                        : PreviewPlacement::Kind::Shown;
    return placement;
}

PreviewPillFrames layoutPreviewPill(double clipWidth, double clipHeight, double textWidth,
                                    bool spinnerShown) {
    // The spinner ends at 23, so the text starts at 30 beside it and at 10 without it. The 18 is a
    // right margin of 10 and 8 to spare: a text 81 wide with the spinner makes a pill of 129 and a
    // badge of 89.
    const double leading = spinnerShown ? 30 : 10;
    const double width =
        std::min(std::ceil(textWidth) + leading + 18, std::max(clipWidth - 2 * pillInset, 0.0));
    // 12 below the clip's top; a clip lower than 38 keeps the pill on its
    // bottom edge instead, as far as it reaches.
    const double y = clipHeight < pillHeight + pillInset ? clipHeight - pillHeight : pillInset;
    PreviewPillFrames frames;
    frames.pill = {pillInset, y, width, pillHeight};
    frames.spinner = {9, 6, 14, 14};
    frames.badge = {leading, 5, std::max(width - leading - 10, 0.0), 16};
    return frames;
}

PreviewRect previewSoundFrame(double clipWidth, double clipHeight) {
    // 145 is the width and its margin of 10, 42 the height and its margin of 12: a 320 × 180 clip
    // puts the button at 175, 138.
    return {std::max(clipWidth - 145, 8.0), clipHeight - 42, 135, 30};
}

// The order is the priority: an error hides loading, and loading hides a running picture. With
// none of them nothing is set, so the display stays as it was.
PreviewStatus livePreviewStatus(const PreviewState& state) {
    PreviewStatus status;
    if (!state.error.empty()) {
        status.badge = state.error;
        status.tooltip = state.error;
        status.spinner = false;
        status.buttonTitle = kPreviewRetry;
        status.buttonShown = true;
        return status;
    }
    if (state.loading) {
        status.badge = state.recoveryText.empty() ? "Chargement…" : state.recoveryText;
        // An error tooltip ends with the error.
        status.tooltip = "";
        status.spinner = true;
        status.buttonShown = false;
        return status;
    }
    if (state.videoOutput) {
        status.badge = "\u25CF En direct";
        status.tooltip = "";
        status.spinner = false;
        // Only a leftover retry label is replaced; "Couper le son" stays, or each refresh would
        // turn the sound off.
        if (state.buttonTitle == kPreviewRetry) {
            status.buttonTitle = kPreviewSoundOn;
        }
        status.buttonShown = true;
    }
    return status;
}

} // namespace aurelune
