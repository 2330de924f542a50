#include "player/engine/VideoFrameSink.hpp"

#include "platform/MainContextPost.hpp"

#include <gdk/gdk.h>
#include <glib.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace aurelune {

namespace {

// The engine recommends rows and row counts in multiples of 32.
constexpr unsigned kAlignment = 32;
// The scaler's vector code may write a little past a row's last pixel.
constexpr std::size_t kSlack = 64;
// Pictures the engine's display pool may hold at once.
constexpr unsigned kEngineBuffers = 3;
// New pictures of 20 frames per second and more come sooner than this; the
// engine's repeats of a still picture (pause, starved input) come later.
constexpr double kRepeatInterval = 0.05;

unsigned alignUp(unsigned value, unsigned alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

struct FreeMemory {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

std::unique_ptr<std::uint8_t, FreeMemory> allocate(std::size_t size) {
    return std::unique_ptr<std::uint8_t, FreeMemory>(
        static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, alignUp(unsigned(size + kSlack), kAlignment))));
}

} // namespace

// One picture as the engine draws it: three planes in one allocation.
struct VideoFrameSink::EngineBuffer {
    enum class State { Free, Writing, Decoded };

    explicit EngineBuffer(const Format& f) : width(f.size.width), height(f.size.height) {
        std::size_t size = 0;
        for (int i = 0; i < 3; ++i) {
            offsets[i] = size;
            pitches[i] = f.pitches[i];
            lines[i] = f.lines[i];
            size += std::size_t(f.pitches[i]) * f.lines[i];
        }
        data = allocate(size);
    }
    const std::uint8_t* plane(int i) const { return data.get() + offsets[i]; }

    const unsigned width;
    const unsigned height;
    std::size_t offsets[3] = {};
    unsigned pitches[3] = {};
    unsigned lines[3] = {};
    std::unique_ptr<std::uint8_t, FreeMemory> data;
    State state = State::Free;
    std::uint64_t sequence = 0;  // order in which the engine took it
};

// One picture as GTK draws it: B, G, R and an opaque alpha in memory, which
// is both GDK's default texture format and cairo's RGB24.
struct VideoFrameSink::Picture {
    Picture(unsigned w, unsigned h)
        : width(w), height(h), pitch(alignUp(w * 4, kAlignment)), size(std::size_t(pitch) * h),
          data(allocate(size)) {
        if (data) {
            surface = cairo_image_surface_create_for_data(data.get(), CAIRO_FORMAT_RGB24, int(w), int(h),
                                                          int(pitch));
        }
    }
    ~Picture() {
        // Before the memory: cairo copies it for a drawing that may still
        // refer to it.
        if (surface) {
            cairo_surface_destroy(surface);
        }
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    const unsigned width;
    const unsigned height;
    const unsigned pitch;
    const std::size_t size;
    std::unique_ptr<std::uint8_t, FreeMemory> data;
    cairo_surface_t* surface = nullptr;
    std::uint64_t sequence = 0;
};

// A picture scaled to its view's size, before its conversion to RGB.
struct VideoFrameSink::ScaledPlanes {
    // Makes room for w × h; false when out of memory.
    bool fit(unsigned w, unsigned h);
    std::uint8_t* plane(int i) { return data.get() + offsets[i]; }

    unsigned width = 0;
    unsigned height = 0;
    int pitches[4] = {};
    std::size_t offsets[3] = {};
    std::unique_ptr<std::uint8_t, FreeMemory> data;
};

std::shared_ptr<VideoFrameSink> VideoFrameSink::create() {
    return std::shared_ptr<VideoFrameSink>(new VideoFrameSink());
}

VideoFrameSink::~VideoFrameSink() {
    sws_freeContext(m_scaler);
    sws_freeContext(m_converter);
}

VideoFrameSink::Format VideoFrameSink::configure(VideoSize offered) {
    const TrackFormat track = m_trackProbe ? m_trackProbe() : TrackFormat{};
    SourcePicture source = sourcePictureFor(offered, track);
    {
        std::lock_guard lock(m_mutex);
        source = enginePicture(source, track.hasSubtitles, m_view, m_scaleFactor);
    }
    // The size comes from the media: refuse what no screen shows and what
    // would overflow the buffer arithmetic. Zero buffers tell the engine no.
    constexpr unsigned kLargestSide = 8192;
    const unsigned width = source.size.width, height = source.size.height;
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
        return Format{};
    }
    Format format;
    format.size = source.size;
    format.pitches[0] = alignUp(width, kAlignment);
    format.lines[0] = alignUp(height, kAlignment);
    for (int i = 1; i < 3; ++i) {
        format.pitches[i] = alignUp((width + 1) / 2, kAlignment);
        format.lines[i] = format.lines[0] / 2;
    }
    format.engineBuffers = kEngineBuffers;
    std::lock_guard lock(m_mutex);
    m_source = source;
    m_format = format;
    m_pool.clear();
    m_lastShown.reset();
    return format;
}

void VideoFrameSink::endFormat() {
    // The engine has given every picture back. The newest frame stays shown
    // (held by m_newest and textures) until a picture of a new format comes.
    std::lock_guard lock(m_mutex);
    m_pool.clear();
    m_lastShown.reset();
}

void* VideoFrameSink::lockPicture(void** planes) {
    std::lock_guard lock(m_mutex);
    std::shared_ptr<EngineBuffer> chosen;
    for (auto& b : m_pool) {
        // use_count 1: only the pool refers to it (not the repeat check, not
        // a conversion in progress).
        if (b->state == EngineBuffer::State::Free && b.use_count() == 1) {
            chosen = b;
            break;
        }
    }
    if (!chosen) {
        auto fresh = std::make_shared<EngineBuffer>(m_format);
        if (fresh->data) {
            m_pool.push_back(fresh);
            chosen = fresh;
        } else if (!m_pool.empty()) {
            // Out of memory: a picture drawn over a shown one beats none.
            chosen = m_pool.front();
        } else {
            // The engine writes into whatever plane it gets; there is none.
            g_error("No memory for a %ux%u video picture", m_format.size.width, m_format.size.height);
        }
    }
    chosen->state = EngineBuffer::State::Writing;
    chosen->sequence = ++m_sequence;
    for (int i = 0; i < 3; ++i) {
        planes[i] = chosen->data.get() + chosen->offsets[i];
    }
    return chosen.get();
}

void VideoFrameSink::unlockPicture(void* picture) {
    std::lock_guard lock(m_mutex);
    for (auto& b : m_pool) {
        if (b.get() == picture) {
            b->state = EngineBuffer::State::Decoded;
            return;
        }
    }
}

void VideoFrameSink::displayPicture(void* picture) {
    std::shared_ptr<EngineBuffer> shown;
    std::shared_ptr<EngineBuffer> previous;
    std::shared_ptr<Picture> newest;
    VideoSize target;
    double sinceLast = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto& b : m_pool) {
            if (b.get() == picture) {
                shown = b;
            }
        }
        if (shown) {
            // Pictures decoded before this one and never shown were dropped
            // by the engine: their buffers are free again.
            for (auto& b : m_pool) {
                if (b->state == EngineBuffer::State::Decoded && b->sequence < shown->sequence) {
                    b->state = EngineBuffer::State::Free;
                }
            }
            shown->state = EngineBuffer::State::Free;
            previous = std::exchange(m_lastShown, shown);
        }
        const std::int64_t now = g_get_monotonic_time();
        sinceLast = m_lastDisplayUs ? double(now - m_lastDisplayUs) / 1e6 : 0.0;
        m_lastDisplayUs = now;
        target = displaySize(m_source, m_view, m_scaleFactor);
        newest = m_newest;
    }
    // Both buffers are held here, so the engine writes neither meanwhile.
    const bool repeat = previous && shown && isRepeat(*previous, *shown, sinceLast);
    if (!repeat) {
        m_displayed.fetch_add(1);
    }
    if (!shown || (repeat && newest && newest->width == target.width && newest->height == target.height)) {
        return;  // nothing new to show
    }
    newest.reset();
    auto converted = freePicture(target);
    if (!converted || !convert(*shown, *converted)) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        converted->sequence = ++m_pictureSequence;
        m_newest = std::move(converted);
    }
    if (!m_notifyPending.exchange(true)) {
        postToMainContext([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->onNotified();
            }
        });
    }
}

std::shared_ptr<VideoFrameSink::Picture> VideoFrameSink::freePicture(VideoSize size) {
    if (size.width == 0 || size.height == 0) {
        return {};
    }
    std::lock_guard lock(m_mutex);
    // use_count 1: neither the newest slot nor any texture refers to it. It
    // cannot rise again without this mutex.
    std::erase_if(m_pictures, [&](const std::shared_ptr<Picture>& p) {
        return p.use_count() == 1 && (p->width != size.width || p->height != size.height);
    });
    for (auto& p : m_pictures) {
        if (p.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return p;
        }
    }
    auto fresh = std::make_shared<Picture>(size.width, size.height);
    if (!fresh->data || cairo_surface_status(fresh->surface) != CAIRO_STATUS_SUCCESS) {
        return {};  // out of memory: the previous picture stays shown
    }
    m_pictures.push_back(fresh);
    return fresh;
}

bool VideoFrameSink::convert(const EngineBuffer& from, Picture& to) {
    const AVPixelFormat rgb = AV_PIX_FMT_BGRA;
    const std::uint8_t* planes[4] = {from.plane(0), from.plane(1), from.plane(2), nullptr};
    int pitches[4] = {int(from.pitches[0]), int(from.pitches[1]), int(from.pitches[2]), 0};
    int width = int(from.width), height = int(from.height);
    if (to.width != from.width || to.height != from.height) {
        // Scaling in YUV and converting after costs less than half of doing
        // both in one pass, which swscale has no fast path for. The area
        // filter gave the best downscale for its cost; it is meant for
        // shrinking only.
        const bool shrinks = to.width < from.width || to.height < from.height;
        m_scaler = sws_getCachedContext(m_scaler, width, height, AV_PIX_FMT_YUV420P, int(to.width), int(to.height),
                                        AV_PIX_FMT_YUV420P, shrinks ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr,
                                        nullptr);
        if (!m_scaled) {
            m_scaled = std::make_unique<ScaledPlanes>();
        }
        if (!m_scaler || !m_scaled->fit(to.width, to.height)) {
            return false;
        }
        std::uint8_t* scaled[4] = {m_scaled->plane(0), m_scaled->plane(1), m_scaled->plane(2), nullptr};
        if (sws_scale(m_scaler, planes, pitches, 0, height, scaled, m_scaled->pitches) <= 0) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            planes[i] = m_scaled->plane(i);
            pitches[i] = m_scaled->pitches[i];
        }
        width = int(to.width);
        height = int(to.height);
    }
    m_converter = sws_getCachedContext(m_converter, width, height, AV_PIX_FMT_YUV420P, width, height, rgb,
                                       SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_converter) {
        return false;
    }
    std::uint8_t* out[4] = {to.data.get(), nullptr, nullptr, nullptr};
    const int outPitches[4] = {int(to.pitch), 0, 0, 0};
    return sws_scale(m_converter, planes, pitches, 0, height, out, outPitches) > 0;
}

bool VideoFrameSink::ScaledPlanes::fit(unsigned w, unsigned h) {
    if (data && w == width && h == height) {
        return true;
    }
    width = w;
    height = h;
    pitches[0] = int(alignUp(w, kAlignment));
    pitches[1] = pitches[2] = int(alignUp((w + 1) / 2, kAlignment));
    const std::size_t chromaRows = (h + 1) / 2;
    offsets[0] = 0;
    offsets[1] = std::size_t(pitches[0]) * h;
    offsets[2] = offsets[1] + std::size_t(pitches[1]) * chromaRows;
    data = allocate(offsets[2] + std::size_t(pitches[2]) * chromaRows);
    return data != nullptr;
}

bool VideoFrameSink::isRepeat(const EngineBuffer& previous, const EngineBuffer& shown, double sinceLast) const {
    if (sinceLast < kRepeatInterval || previous.width != shown.width || previous.height != shown.height ||
        previous.pitches[0] != shown.pitches[0] || previous.pitches[1] != shown.pitches[1]) {
        return false;
    }
    const unsigned widths[3] = {shown.width, (shown.width + 1) / 2, (shown.width + 1) / 2};
    const unsigned heights[3] = {shown.height, (shown.height + 1) / 2, (shown.height + 1) / 2};
    for (int i = 0; i < 3; ++i) {
        for (unsigned y = 0; y < heights[i]; ++y) {
            const std::size_t offset = std::size_t(y) * shown.pitches[i];
            if (std::memcmp(previous.plane(i) + offset, shown.plane(i) + offset, widths[i]) != 0) {
                return false;
            }
        }
    }
    return true;
}

void VideoFrameSink::onNotified() {
    m_notifyPending.store(false);
    m_frame.emit();
}

void VideoFrameSink::setViewSize(VideoSize view, int scaleFactor) {
    std::lock_guard lock(m_mutex);
    m_view = view;
    m_scaleFactor = std::max(1, scaleFactor);
}

VideoSize VideoFrameSink::frameSize() const {
    std::lock_guard lock(m_mutex);
    if (!m_newest) {
        return {};
    }
    return {m_newest->width, m_newest->height};
}

Glib::RefPtr<Gdk::Texture> VideoFrameSink::texture() {
    std::shared_ptr<Picture> newest;
    {
        std::lock_guard lock(m_mutex);
        newest = m_newest;
    }
    if (!newest) {
        return {};
    }
    if (m_texture && m_textureSequence == newest->sequence) {
        return m_texture;
    }
    // The bytes keep the picture, so it is written again only once GTK has
    // dropped the texture.
    auto* holder = new std::shared_ptr<Picture>(newest);
    GBytes* bytes = g_bytes_new_with_free_func(
        newest->data.get(), newest->size,
        [](gpointer data) { delete static_cast<std::shared_ptr<Picture>*>(data); }, holder);
    GdkTexture* made = gdk_memory_texture_new(static_cast<int>(newest->width), static_cast<int>(newest->height),
                                              GDK_MEMORY_DEFAULT,
                                              bytes, newest->pitch);
    g_bytes_unref(bytes);
    m_texture = Glib::wrap(made);
    m_textureSequence = newest->sequence;
    return m_texture;
}

VideoFrameSink::CairoFrame VideoFrameSink::cairoFrame() {
    std::shared_ptr<Picture> newest;
    {
        std::lock_guard lock(m_mutex);
        newest = m_newest;
    }
    if (!newest) {
        return {};
    }
    cairo_surface_t* surface = newest->surface;
    const std::uint64_t sequence = newest->sequence;
    return {surface, sequence, std::move(newest)};
}

} // namespace aurelune
