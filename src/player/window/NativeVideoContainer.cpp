#include "player/window/NativeVideoContainer.hpp"

#include "player/engine/VideoFrameSink.hpp"
#include "platform/X11PaintMemory.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace aurelune {

NativeVideoContainer::NativeVideoContainer() : NativeVideoContainer(m_systemClock) {}

NativeVideoContainer::NativeVideoContainer(Clock& clock) : m_clock(clock) {
    set_name("native-video");
    set_overflow(Gtk::Overflow::HIDDEN);
    m_scaleConnection = property_scale_factor().signal_changed().connect(
        sigc::mem_fun(*this, &NativeVideoContainer::onSizeChanged));
}

NativeVideoContainer::~NativeVideoContainer() {
    m_clock.cancel(m_settleTimer);
}

void NativeVideoContainer::attach(const std::shared_ptr<MediaPlayer>& player) {
    m_player = player;
    if (player && player->frameSink() != m_sink) {
        showFramesOf(player);
    }
    startIfReady();
}

void NativeVideoContainer::startIfReady() {
    if (!get_root() || !get_mapped()) {
        return;
    }
    if (get_width() <= 0 || get_height() <= 0) {
        return;
    }
    auto player = m_player.lock();
    if (!player) {
        return;
    }
    if (auto started = m_startedPlayer.lock(); started && started == player) {
        return;
    }
    if (!player->hasMedia()) {
        return;
    }
    showFramesOf(player);
    m_startedPlayer = player;
    player->play();
}

void NativeVideoContainer::showFramesOf(const std::shared_ptr<MediaPlayer>& player) {
    auto sink = player->frameSink();
    if (sink == m_sink) {
        return;
    }
    m_frameConnection.disconnect();
    m_sink = std::move(sink);
    if (m_sink) {
        m_frameConnection = m_sink->signalFrame().connect(sigc::mem_fun(*this, &NativeVideoContainer::onFrame));
        // A new sink has no pictures yet: it takes the size at once.
        m_clock.cancel(m_settleTimer);
        m_settleTimer = 0;
        tellSinkSize(currentSize());
    }
    queue_draw();
}

void NativeVideoContainer::onFrame() {
    queue_draw();
}

NativeVideoContainer::ViewSize NativeVideoContainer::currentSize() const {
    if (get_width() <= 0 || get_height() <= 0) {
        return {};
    }
    return {{unsigned(get_width()), unsigned(get_height())}, std::max(1, get_scale_factor())};
}

void NativeVideoContainer::onSizeChanged() {
    if (!m_sink) {
        return;
    }
    const ViewSize size = currentSize();
    if (m_settleTimer && size == m_settlingSize) {
        return;  // laid out again at the size already waited for
    }
    m_clock.cancel(m_settleTimer);
    m_settleTimer = 0;
    if (size == m_toldSize) {
        return;
    }
    // The first real size is taken at once: there is nothing to rebuild yet.
    if (m_toldSize.size.width == 0 || m_toldSize.size.height == 0) {
        tellSinkSize(size);
        return;
    }
    m_settlingSize = size;
    m_settleTimer = m_clock.schedule(kSizeSettleSeconds, [this] {
        m_settleTimer = 0;
        tellSinkSize(currentSize());
    });
}

void NativeVideoContainer::tellSinkSize(ViewSize size) {
    m_toldSize = size;
    if (m_sink) {
        m_sink->setViewSize(size.size, size.scaleFactor);
    }
}

void NativeVideoContainer::setClip(std::optional<Gdk::Rectangle> clip) {
    m_clip = clip;
    queue_draw();
}

Gtk::SizeRequestMode NativeVideoContainer::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void NativeVideoContainer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                         int& minimumBaseline, int& naturalBaseline) const {
    // Takes whatever space its parent gives it.
    minimum = 0;
    natural = 0;
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void NativeVideoContainer::size_allocate_vfunc(int, int, int) {
    onSizeChanged();
    startIfReady();
}

void NativeVideoContainer::on_realize() {
    Gtk::Widget::on_realize();
    // Only GSK's cairo renderer paints through that memory.
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (renderer && GSK_IS_CAIRO_RENDERER(renderer)) {
        x11::keepPaintMemory(get_display()->gobj());
    }
    startIfReady();
}

void NativeVideoContainer::on_map() {
    Gtk::Widget::on_map();
    startIfReady();
}

void NativeVideoContainer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width());
    const float height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) {
        return;
    }
    GtkSnapshot* s = snapshot->gobj();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    bool clipped = false;
    if (m_clip) {
        graphene_rect_t clip = GRAPHENE_RECT_INIT(
            static_cast<float>(m_clip->get_x()), static_cast<float>(m_clip->get_y()),
            static_cast<float>(m_clip->get_width()), static_cast<float>(m_clip->get_height()));
        graphene_rect_t visible;
        if (!graphene_rect_intersection(&clip, &bounds, &visible)) {
            return;
        }
        gtk_snapshot_push_clip(s, &visible);
        clipped = true;
    }

    const GdkRGBA black{0, 0, 0, 1};
    Glib::RefPtr<Gdk::Texture> texture = m_sink ? m_sink->texture() : Glib::RefPtr<Gdk::Texture>();
    if (!texture) {
        gtk_snapshot_append_color(s, &black, &bounds);
    } else {
        // The texture is the picture at its displayed aspect, in device pixels.
        const float device = static_cast<float>(std::max(1, get_scale_factor()));
        const float tw = static_cast<float>(texture->get_width());
        const float th = static_cast<float>(texture->get_height());
        float scale = std::min(width * device / tw, height * device / th);
        // A picture made for this view is smaller by its rounding to even
        // sides only: drawn 1:1, the renderer copies it instead of scaling.
        if (scale > 1.0f && (scale - 1.0f) * std::max(tw, th) < 2.5f) {
            scale = 1.0f;
        }
        const float w = tw * scale / device;
        const float h = th * scale / device;
        // Whole device pixels, so that a 1:1 picture is not resampled.
        const float x = std::floor((width - w) / 2 * device) / device;
        const float y = std::floor((height - h) / 2 * device) / device;
        // Black only around the picture: with a software renderer, every
        // layer under it costs a fill of the whole view at every frame.
        const graphene_rect_t bars[] = {
            GRAPHENE_RECT_INIT(0, 0, width, y),
            GRAPHENE_RECT_INIT(0, y + h, width, height - (y + h)),
            GRAPHENE_RECT_INIT(0, y, x, h),
            GRAPHENE_RECT_INIT(x + w, y, width - (x + w), h),
        };
        for (const auto& bar : bars) {
            if (bar.size.width > 0 && bar.size.height > 0) {
                gtk_snapshot_append_color(s, &black, &bar);
            }
        }
        graphene_rect_t picture = GRAPHENE_RECT_INIT(x, y, w, h);
        gtk_snapshot_append_texture(s, texture->gobj(), &picture);
    }
    if (clipped) {
        gtk_snapshot_pop(s);
    }
}

} // namespace aurelune
