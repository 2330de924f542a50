#pragma once
// The sizes of a video picture on its way to the screen: what the engine
// draws for a track, and the size a view shows it at. Pure functions, so the
// rules read and test as a table.

#include "player/engine/MediaPlayer.hpp"

namespace aurelune {

// What the media says of its video track.
struct TrackFormat {
    VideoSize size;            // visible picture, before any rotation
    unsigned sarNum = 1;       // shape of one sample (anamorphic sources)
    unsigned sarDen = 1;
    bool quarterTurn = false;  // shown rotated by 90 or 270 degrees
    bool hasSubtitles = false;  // the media carries a subtitle track
};

// A picture as the engine draws it into memory, in the orientation shown.
struct SourcePicture {
    VideoSize size;
    unsigned sarNum = 1;
    unsigned sarDen = 1;
};

// The picture the engine draws for `track` when it offers `offered` (its
// padded decoding size, rotated as shown): the visible picture when it fits
// in the offer, the offer itself otherwise.
SourcePicture sourcePictureFor(VideoSize offered, const TrackFormat& track);

// The picture to ask the engine for: `source`, unless the media carries
// subtitles and the view is larger than the source as displayed. The engine
// draws text into the picture at the picture's size, so it then draws the
// picture at the view's size (square pixels, even sides), and the text is
// as sharp as the screen. `view` as for displaySize.
SourcePicture enginePicture(const SourcePicture& source, bool hasSubtitles, VideoSize view, int scaleFactor);

// The size in square pixels that shows `source` at its displayed aspect
// within a view of `view` logical pixels at `scaleFactor` device pixels per
// logical one: never larger than the source as displayed, even sides, the
// source's displayed size when the view has no size.
VideoSize displaySize(const SourcePicture& source, VideoSize view, int scaleFactor);

} // namespace aurelune
