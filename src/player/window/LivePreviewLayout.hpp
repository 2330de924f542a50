#pragma once
// Where the live preview's parts go, and what its pill and button say: pure
// functions of the page's message, the web view's size and the model's
// state, so that the widget only applies them. Coordinates have their
// origin at the top left, in logical pixels (the page's CSS pixels at zoom 1).

#include "platform/Json.hpp"

#include <optional>
#include <string>

namespace aurelune {

struct PreviewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool empty() const { return !(width > 0) || !(height > 0); }
    bool operator==(const PreviewRect&) const = default;
};

struct PreviewPlacement {
    enum class Kind { Ignored, Hidden, Shown };
    Kind kind = Kind::Ignored;
    PreviewRect clip;  // in the web view: the part of the tile below its top band
    PreviewRect video; // in the clip: the whole tile, offset to line up with it
};

// The page's message {"x", "y", "width", "height", "top"?, "visible"?}
// placed over a web view of the given size. A message whose rectangle is
// missing, not finite or not between 0 and 10000 wide and high is ignored.
PreviewPlacement placeLivePreview(const json::Value& message, double webWidth, double webHeight);

struct PreviewPillFrames {
    PreviewRect pill;    // in the clip
    PreviewRect spinner; // in the pill
    PreviewRect badge;   // in the pill
};

// The status pill 12 from the clip's top left, as wide as its text needs
// and never wider than the clip less 24.
PreviewPillFrames layoutPreviewPill(double clipWidth, double clipHeight, double textWidth,
                                    bool spinnerShown);

// The sound button: 135 × 30, 10 from the clip's right edge (8 from its
// left at least) and 12 above its bottom.
PreviewRect previewSoundFrame(double clipWidth, double clipHeight);

inline constexpr const char* kPreviewSoundOn = "Activer le son";
inline constexpr const char* kPreviewSoundOff = "Couper le son";
inline constexpr const char* kPreviewRetry = "Réessayer";

struct PreviewState {
    std::string error;
    bool loading = false;
    std::string recoveryText;
    bool videoOutput = false;
    std::string buttonTitle; // as it reads now
};

// What a refresh changes; an absent member stays as it is.
struct PreviewStatus {
    std::optional<std::string> badge;
    std::optional<std::string> tooltip; // "" clears it
    std::optional<bool> spinner;        // shown and spinning
    std::optional<std::string> buttonTitle;
    std::optional<bool> buttonShown;

    bool operator==(const PreviewStatus&) const = default;
};

PreviewStatus livePreviewStatus(const PreviewState& state);

} // namespace aurelune
