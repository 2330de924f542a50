#pragma once
// Receives a player's decoded pictures in memory and hands the newest one to
// the main thread as a texture. The engine writes only into buffers that no
// texture refers to: a buffer goes back to the engine once the texture made
// from it (and the sink's own "newest" slot) has let it go, so nothing is
// copied and GTK never reads a buffer the engine is writing.
//
// The engine side is called on the engine's video threads; everything else
// on the main thread. Pictures are 4-byte BGRx or 3-byte RGB.

#include "player/engine/MediaPlayer.hpp"

#include <gdkmm/texture.h>
#include <sigc++/sigc++.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace aurelune {

class VideoFrameSink : public std::enable_shared_from_this<VideoFrameSink> {
public:
    // Pictures as GTK's renderer takes them cheapest: cairo reads 3-byte RGB
    // at a fraction of the cost of GTK's default 4-byte format, which it
    // converts through floats, while the GL renderer uploads 4-byte pictures
    // as they are.
    enum class Pixels {
        Bgrx32,  // engine "RV32", GDK_MEMORY_DEFAULT
        Rgb24,   // engine "RV24" (R, G, B in memory), GDK_MEMORY_R8G8B8
    };
    // The pixels for the renderer this process draws with.
    static Pixels pixelsForRenderer();
    static std::shared_ptr<VideoFrameSink> create(Pixels pixels = Pixels::Bgrx32);
    // The engine's name of the pixel format ("RV32" or "RV24").
    const char* engineChroma() const;
    ~VideoFrameSink();
    VideoFrameSink(const VideoFrameSink&) = delete;
    VideoFrameSink& operator=(const VideoFrameSink&) = delete;

    // --- Engine side (any thread) ---
    struct Layout {
        unsigned pitch = 0;        // bytes per row
        unsigned lines = 0;        // rows allocated
        unsigned engineBuffers = 0;  // how many pictures the engine may hold
    };
    // The size to ask the engine for, given the size it offers: the
    // visible picture of the source (from `visibleSizeProbe`), when it fits
    // in the offer. The engine offers its padded decoding size, and pictures
    // of that size would be the visible rows stretched over the padding.
    VideoSize chooseSize(VideoSize offered) const;
    // A new picture format. The buffers' rows and row count are rounded up
    // for the engine; the picture itself is width × height. Buffers of the
    // previous format are dropped once nothing refers to them.
    Layout configure(unsigned width, unsigned height);
    void endFormat();
    // Returns the picture's identity for unlock/display, and its plane.
    void* lockPicture(void** planes);
    void unlockPicture(void* picture);
    // The picture is due on screen: it becomes the newest frame and the main
    // thread is told (one notification pending at most).
    void displayPicture(void* picture);

    // Set once by the engine's player before it plays; called on the
    // engine's video thread.
    void setVisibleSizeProbe(std::function<VideoSize()> probe) { m_visibleSizeProbe = std::move(probe); }

    // --- Main thread ---
    // New pictures handed to the display callback since the last reset. The
    // engine shows its last picture again every 60 ms or so while paused or
    // starved; those repeats are not counted, so the count stands still
    // whenever the picture does.
    std::uint64_t displayedPictures() const { return m_displayed.load(); }
    void resetDisplayedPictures() { m_displayed.store(0); }
    // Buffer size of the newest frame (0 × 0 before the first).
    VideoSize frameSize() const;
    // The newest frame cut to `visible` (the picture without the engine's
    // padding; clamped to the buffer, the whole buffer when 0 × 0); null
    // before the first frame.
    Glib::RefPtr<Gdk::Texture> texture(VideoSize visible);
    // Emitted on the main thread after new frames have arrived.
    sigc::signal<void()>& signalFrame() { return m_frame; }


private:
    struct Buffer;

    explicit VideoFrameSink(Pixels pixels) : m_pixels(pixels) {}
    unsigned bytesPerPixel() const { return m_pixels == Pixels::Rgb24 ? 3 : 4; }

    const Pixels m_pixels;
    void onNotified();
    bool isRepeat(const Buffer& previous, const Buffer& shown, double sinceLast) const;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<std::shared_ptr<Buffer>> m_pool;
    std::shared_ptr<Buffer> m_newest;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_pitch = 0;
    unsigned m_lines = 0;
    std::uint64_t m_sequence = 0;
    std::int64_t m_lastDisplayUs = 0;

    std::function<VideoSize()> m_visibleSizeProbe;
    std::atomic<std::uint64_t> m_displayed{0};
    std::atomic<bool> m_notifyPending{false};

    // Main thread only: the texture last made, for the frame it was made from.
    Glib::RefPtr<Gdk::Texture> m_texture;
    std::uint64_t m_textureSequence = 0;
    VideoSize m_textureSize;
    sigc::signal<void()> m_frame;
};

} // namespace aurelune
