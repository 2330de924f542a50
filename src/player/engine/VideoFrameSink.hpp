#pragma once
// Receives a player's decoded pictures in memory and hands the newest one to
// the main thread, as a texture or a cairo image, at the size its view shows
// it. The engine draws planar YUV at the source's size into buffers of its
// own; on the engine's thread each new picture is scaled to the view's size
// and converted to RGB, into a picture that nothing drawn refers to, so GTK
// draws it 1:1 and never reads memory being written. A texture or a held
// cairo frame keeps its picture until GTK lets it go; nothing else is copied.
//
// The engine side is called on the engine's video threads; everything else
// on the main thread.

#include "player/engine/DisplaySize.hpp"
#include "player/engine/MediaPlayer.hpp"

#include <cairo.h>
#include <gdkmm/texture.h>
#include <sigc++/sigc++.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SwsContext;

namespace aurelune {

class VideoFrameSink : public std::enable_shared_from_this<VideoFrameSink> {
public:
    static std::shared_ptr<VideoFrameSink> create();
    // The engine's name of the format it draws in.
    static const char* engineChroma() { return "I420"; }
    ~VideoFrameSink();
    VideoFrameSink(const VideoFrameSink&) = delete;
    VideoFrameSink& operator=(const VideoFrameSink&) = delete;

    // --- Engine side (any thread) ---
    struct Format {
        VideoSize size;              // the picture the engine draws
        unsigned pitches[3] = {};    // bytes per row of each plane
        unsigned lines[3] = {};      // rows allocated in each plane
        unsigned engineBuffers = 0;  // how many pictures the engine may hold; 0 refuses
    };
    // A new picture format, given the size the engine offers (its padded
    // decoding size): the engine is asked for the visible picture of the
    // track (from `trackProbe`) when it fits in the offer, since pictures of
    // the offered size would be the visible rows stretched over the padding.
    // Rows and row counts are rounded up for the buffers only. Buffers of
    // the previous format are dropped once nothing refers to them. A media
    // with subtitles is drawn at its view's size when that is larger (see
    // enginePicture), as the engine asks again only when its output restarts.
    Format configure(VideoSize offered);
    void endFormat();
    // Returns the picture's identity for unlock/display, and its planes.
    void* lockPicture(void** planes);
    void unlockPicture(void* picture);
    // The picture is due on screen: it is scaled to the view's size,
    // becomes the newest frame and the main thread is told (one notification
    // pending at most).
    void displayPicture(void* picture);

    // Set once by the engine's player before it plays; called on the
    // engine's video thread.
    void setTrackProbe(std::function<TrackFormat()> probe) { m_trackProbe = std::move(probe); }

    // --- Main thread ---
    // The size of the view the pictures are shown in, in logical pixels, and
    // its device pixels per logical one. Pictures that follow fit it; 0 × 0
    // gives the source's displayed size.
    void setViewSize(VideoSize view, int scaleFactor);
    // New pictures handed to the display callback since the last reset. The
    // engine shows its last picture again every 60 ms or so while paused or
    // starved; those repeats are not counted, so the count stands still
    // whenever the picture does.
    std::uint64_t displayedPictures() const { return m_displayed.load(); }
    void resetDisplayedPictures() { m_displayed.store(0); }
    // Size of the newest frame (0 × 0 before the first).
    VideoSize frameSize() const;
    // The newest frame; null before the first. For GSK's GL renderer, which
    // uploads these pixels as they are.
    Glib::RefPtr<Gdk::Texture> texture();
    // The newest frame for GSK's cairo renderer, which would convert a
    // texture at every frame: a cairo RGB24 image over the picture's own
    // memory, kept for the picture's life. While `hold` or a copy of it
    // lives, the picture is never written again. The image is never marked
    // dirty, since cairo would then copy it for every drawing that refers to
    // it: a drawing that paints it must hold the picture as long as it may
    // be replayed. Null surface before the first frame.
    struct CairoFrame {
        cairo_surface_t* surface = nullptr;
        std::uint64_t sequence = 0;  // a new picture, a new number
        std::shared_ptr<const void> hold;
    };
    CairoFrame cairoFrame();
    // Emitted on the main thread after new frames have arrived.
    sigc::signal<void()>& signalFrame() { return m_frame; }

private:
    struct EngineBuffer;
    struct Picture;
    struct ScaledPlanes;

    VideoFrameSink() = default;

    void onNotified();
    bool isRepeat(const EngineBuffer& previous, const EngineBuffer& shown, double sinceLast) const;
    std::shared_ptr<Picture> freePicture(VideoSize size);
    bool convert(const EngineBuffer& from, Picture& to);

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<std::shared_ptr<EngineBuffer>> m_pool;
    std::vector<std::shared_ptr<Picture>> m_pictures;
    std::shared_ptr<EngineBuffer> m_lastShown;  // for telling repeats
    std::shared_ptr<Picture> m_newest;
    SourcePicture m_source;
    Format m_format;
    VideoSize m_view;
    int m_scaleFactor = 1;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_pictureSequence = 0;
    std::int64_t m_lastDisplayUs = 0;

    // Engine's display thread only.
    SwsContext* m_scaler = nullptr;     // YUV to YUV at the view's size
    SwsContext* m_converter = nullptr;  // YUV to RGB at the same size
    std::unique_ptr<ScaledPlanes> m_scaled;

    std::function<TrackFormat()> m_trackProbe;
    std::atomic<std::uint64_t> m_displayed{0};
    std::atomic<bool> m_notifyPending{false};

    // Main thread only: the texture last made, for the picture it was made from.
    Glib::RefPtr<Gdk::Texture> m_texture;
    std::uint64_t m_textureSequence = 0;
    sigc::signal<void()> m_frame;
};

} // namespace aurelune
