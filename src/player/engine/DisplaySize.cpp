/*
 * Works out picture sizes in three steps. sourcePictureFor finds the visible picture inside the
 * padded size offered, enginePicture may enlarge it so that subtitles are drawn sharply, and
 * displaySize fits a picture into the view without enlarging it. The last two share shownSize,
 * which turns sample shape into square-pixel dimensions. No state is kept.
 */
#include "player/engine/DisplaySize.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace aurelune {

namespace {

// Padding is a few rows and columns; anything further off is another
// track's size, not this picture's.
constexpr unsigned kLargestPadding = 64;

// 1920 × 1080 fits an offer of 1920 × 1088, with 8 rows of padding. The comparisons come before
// the subtractions because an unsigned difference would wrap.
bool fitsAsPadded(VideoSize visible, VideoSize offered) {
    return visible.width > 0 && visible.height > 0 && visible.width <= offered.width &&
           visible.height <= offered.height && offered.width - visible.width <= kLargestPadding &&
           offered.height - visible.height <= kLargestPadding;
}

// Rounds to the nearest even number: 1079 gives 1080, and 0.4 gives 2.
unsigned evenAtLeastTwo(double value) {
    const auto even = static_cast<unsigned>(std::lround(value / 2.0)) * 2;
    return std::max(2u, even);
}

// Clears the lowest bit, so 1079 gives 1078. Used as a cap where rounding up would overshoot.
unsigned evenBelow(unsigned value) {
    return std::max(2u, value & ~1u);
}

// The source as displayed: anamorphic samples widen (or narrow) it.
std::pair<double, double> shownSize(const SourcePicture& source) {
    // 720 × 576 with 64:45 samples becomes 1024 × 576. Samples narrower than square raise the
    // height instead, so neither side shrinks. A zero term counts as square.
    const double sar = source.sarNum && source.sarDen ? double(source.sarNum) / source.sarDen : 1.0;
    return sar >= 1.0 ? std::pair{source.size.width * sar, double(source.size.height)}
                      : std::pair{double(source.size.width), source.size.height / sar};
}

} // namespace

SourcePicture sourcePictureFor(VideoSize offered, const TrackFormat& track) {
    const unsigned num = track.sarNum ? track.sarNum : 1;
    const unsigned den = track.sarDen ? track.sarDen : 1;
    const VideoSize turned{track.size.height, track.size.width};
    // The engine turns the picture before it reaches memory; a track whose
    // turn it did not apply still matches the offer unturned.
    const VideoSize first = track.quarterTurn ? turned : track.size;
    const VideoSize second = track.quarterTurn ? track.size : turned;
    if (fitsAsPadded(first, offered)) {
        // Turning the picture also turns its samples, so 16:11 becomes 11:16.
        return track.quarterTurn ? SourcePicture{first, den, num} : SourcePicture{first, num, den};
    }
    if (track.quarterTurn && fitsAsPadded(second, offered)) {
        return {second, num, den};
    }
    // With no match the track's sample shape is dropped too, as it may describe another picture.
    return {offered, 1, 1};
}

SourcePicture enginePicture(const SourcePicture& source, bool hasSubtitles, VideoSize view, int scaleFactor) {
    if (!hasSubtitles || view.width == 0 || view.height == 0 || source.size.width == 0 || source.size.height == 0) {
        return source;
    }
    const auto [shownWidth, shownHeight] = shownSize(source);
    const int factor = std::max(1, scaleFactor);
    const double viewWidth = double(view.width) * factor;
    const double viewHeight = double(view.height) * factor;
    // The smaller ratio keeps the aspect: 1280 × 720 in a 1920 × 1080 view at factor 1 gives 1.5,
    // hence 1920 × 1080.
    const double scale = std::min(viewWidth / shownWidth, viewHeight / shownHeight);
    if (scale <= 1.0) {
        return source;
    }
    const unsigned width = std::min(evenAtLeastTwo(shownWidth * scale), evenBelow(unsigned(viewWidth)));
    const unsigned height = std::min(evenAtLeastTwo(shownHeight * scale), evenBelow(unsigned(viewHeight)));
    // Even rounding can cancel a tiny enlargement: 1280 × 720 in a 1281 × 721 view comes back to
    // 1280 × 720, so the source is kept.
    if (width <= source.size.width && height <= source.size.height) {
        return source;
    }
    return {{width, height}, 1, 1};
}

VideoSize displaySize(const SourcePicture& source, VideoSize view, int scaleFactor) {
    if (source.size.width == 0 || source.size.height == 0) {
        return {};
    }
    const auto [shownWidth, shownHeight] = shownSize(source);
    const int factor = std::max(1, scaleFactor);
    const double viewWidth = double(view.width) * factor;
    const double viewHeight = double(view.height) * factor;
    double scale = 1.0;
    if (view.width > 0 && view.height > 0) {
        // The 1.0 forbids enlarging. 3840 × 2160 in a 960 × 540 view at factor 2 has 1920 × 1080
        // device pixels, so the scale is 0.5.
        scale = std::min({1.0, viewWidth / shownWidth, viewHeight / shownHeight});
    }
    // Even sides, and rounding never makes the picture larger than shown.
    unsigned width = std::min(evenAtLeastTwo(shownWidth * scale), evenBelow(unsigned(std::lround(shownWidth))));
    unsigned height = std::min(evenAtLeastTwo(shownHeight * scale), evenBelow(unsigned(std::lround(shownHeight))));
    // Nor larger than the view.
    if (view.width > 0 && view.height > 0) {
        width = std::min(width, evenBelow(static_cast<unsigned>(viewWidth)));
        height = std::min(height, evenBelow(static_cast<unsigned>(viewHeight)));
    }
    return {width, height};
}

} // namespace aurelune
