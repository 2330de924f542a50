#include "player/engine/VideoFrameSink.hpp"

#include <glib.h>

#include "platform/MainContextPost.hpp"
#include "platform/RendererChoice.hpp"

#include <gdk/gdk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace aurelune {

namespace {

// The engine recommends rows and row counts in multiples of 32.
constexpr unsigned kAlignment = 32;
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

} // namespace

struct VideoFrameSink::Buffer {
    enum class State { Free, Writing, Decoded };

    Buffer(unsigned w, unsigned h, unsigned p, unsigned l)
        : width(w), height(h), pitch(p), lines(l), size(std::size_t(p) * l) {
        data.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, alignUp(size, kAlignment))));
    }

    const unsigned width;
    const unsigned height;
    const unsigned pitch;
    const unsigned lines;
    const std::size_t size;
    std::unique_ptr<std::uint8_t, FreeMemory> data;
    State state = State::Free;
    std::uint64_t sequence = 0;  // order in which the engine took it
};

VideoFrameSink::Pixels VideoFrameSink::pixelsForRenderer() {
    return renderer::drawsWithCairo() ? Pixels::Rgb24 : Pixels::Bgrx32;
}

std::shared_ptr<VideoFrameSink> VideoFrameSink::create(Pixels pixels) {
    return std::shared_ptr<VideoFrameSink>(new VideoFrameSink(pixels));
}

const char* VideoFrameSink::engineChroma() const {
    return m_pixels == Pixels::Rgb24 ? "RV24" : "RV32";
}

VideoFrameSink::~VideoFrameSink() = default;

VideoSize VideoFrameSink::chooseSize(VideoSize offered) const {
    // Padding is a few rows and columns; anything further off is another
    // track's size, not this picture's.
    constexpr unsigned kLargestPadding = 64;
    VideoSize visible = m_visibleSizeProbe ? m_visibleSizeProbe() : VideoSize{};
    if (visible.width == 0 || visible.height == 0 || visible.width > offered.width ||
        visible.height > offered.height || offered.width - visible.width > kLargestPadding ||
        offered.height - visible.height > kLargestPadding) {
        return offered;
    }
    return visible;
}

VideoFrameSink::Layout VideoFrameSink::configure(unsigned width, unsigned height) {
    // The size comes from the media: refuse what no screen shows and what
    // would overflow the buffer arithmetic. Zero buffers tell the engine no.
    constexpr unsigned kLargestSide = 8192;
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
        return Layout{};
    }
    std::lock_guard lock(m_mutex);
    m_width = width;
    m_height = height;
    m_pitch = alignUp(width * bytesPerPixel(), kAlignment);
    m_lines = alignUp(height, kAlignment);
    m_pool.clear();
    return Layout{m_pitch, m_lines, kEngineBuffers};
}

void VideoFrameSink::endFormat() {
    // The engine has given every picture back. The newest frame stays shown
    // (held by m_newest and textures) until a picture of a new format comes.
    std::lock_guard lock(m_mutex);
    m_pool.clear();
}

void* VideoFrameSink::lockPicture(void** planes) {
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Buffer> chosen;
    for (auto& b : m_pool) {
        // use_count 1: neither the newest slot nor any texture refers to it.
        // It cannot rise again without this mutex.
        if (b->state == Buffer::State::Free && b.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            chosen = b;
            break;
        }
    }
    if (!chosen) {
        auto fresh = std::make_shared<Buffer>(m_width, m_height, m_pitch, m_lines);
        if (fresh->data) {
            m_pool.push_back(fresh);
            chosen = fresh;
        } else if (!m_pool.empty()) {
            // Out of memory: a picture drawn over a shown one beats none.
            chosen = m_pool.front();
        } else {
            // The engine writes into whatever plane it gets; there is none.
            g_error("No memory for a %ux%u video picture", m_width, m_height);
        }
    }
    chosen->state = Buffer::State::Writing;
    chosen->sequence = ++m_sequence;
    planes[0] = chosen->data.get();
    return chosen.get();
}

void VideoFrameSink::unlockPicture(void* picture) {
    std::lock_guard lock(m_mutex);
    for (auto& b : m_pool) {
        if (b.get() == picture) {
            b->state = Buffer::State::Decoded;
            return;
        }
    }
}

void VideoFrameSink::displayPicture(void* picture) {
    std::shared_ptr<Buffer> shown;
    std::shared_ptr<Buffer> previous;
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
                if (b->state == Buffer::State::Decoded && b->sequence < shown->sequence) {
                    b->state = Buffer::State::Free;
                }
            }
            shown->state = Buffer::State::Free;
            previous = m_newest;
            m_newest = shown;
        }
        const std::int64_t now = g_get_monotonic_time();
        sinceLast = m_lastDisplayUs ? double(now - m_lastDisplayUs) / 1e6 : 0.0;
        m_lastDisplayUs = now;
    }
    // Both buffers are held here, so the engine writes neither meanwhile.
    if (!(previous && shown && isRepeat(*previous, *shown, sinceLast))) {
        m_displayed.fetch_add(1);
    }
    if (!m_notifyPending.exchange(true)) {
        postToMainContext([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->onNotified();
            }
        });
    }
}

bool VideoFrameSink::isRepeat(const Buffer& previous, const Buffer& shown, double sinceLast) const {
    if (sinceLast < kRepeatInterval || previous.width != shown.width ||
        previous.height != shown.height || previous.pitch != shown.pitch) {
        return false;
    }
    const std::size_t row = std::size_t(shown.width) * bytesPerPixel();
    for (unsigned y = 0; y < shown.height; ++y) {
        const std::size_t offset = std::size_t(y) * shown.pitch;
        if (std::memcmp(previous.data.get() + offset, shown.data.get() + offset, row) != 0) {
            return false;
        }
    }
    return true;
}

void VideoFrameSink::onNotified() {
    m_notifyPending.store(false);
    m_frame.emit();
}

VideoSize VideoFrameSink::frameSize() const {
    std::lock_guard lock(m_mutex);
    if (!m_newest) {
        return {};
    }
    return {m_newest->width, m_newest->height};
}

Glib::RefPtr<Gdk::Texture> VideoFrameSink::texture(VideoSize visible) {
    std::shared_ptr<Buffer> newest;
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(m_mutex);
        newest = m_newest;
        sequence = newest ? newest->sequence : 0;
    }
    if (!newest) {
        return {};
    }
    unsigned w = visible.width ? std::min(visible.width, newest->width) : newest->width;
    unsigned h = visible.height ? std::min(visible.height, newest->height) : newest->height;
    if (w == 0 || h == 0) {
        return {};
    }
    if (m_texture && m_textureSequence == sequence && m_textureSize.width == w &&
        m_textureSize.height == h) {
        return m_texture;
    }
    // The bytes keep the buffer, so the engine gets it back only once GTK
    // has dropped the texture.
    auto* holder = new std::shared_ptr<Buffer>(newest);
    GBytes* bytes = g_bytes_new_with_free_func(
        newest->data.get(), newest->size,
        [](gpointer data) { delete static_cast<std::shared_ptr<Buffer>*>(data); }, holder);
    GdkTexture* made = gdk_memory_texture_new(static_cast<int>(w), static_cast<int>(h),
                                              m_pixels == Pixels::Rgb24 ? GDK_MEMORY_R8G8B8 : GDK_MEMORY_DEFAULT,
                                              bytes, newest->pitch);
    g_bytes_unref(bytes);
    m_texture = Glib::wrap(made);
    m_textureSequence = sequence;
    m_textureSize = {w, h};
    return m_texture;
}

} // namespace aurelune
