#include "player/window/NativeVideoContainer.hpp"

#include "player/engine/VideoFrameSink.hpp"
#include "platform/X11PaintMemory.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace aurelune {

namespace {

const cairo_user_data_key_t kPictureHold{};

} // namespace

void NativeVideoContainer::NodeUnref::operator()(GskRenderNode* node) const {
    gsk_render_node_unref(node);
}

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
    m_pictureNode.reset();  // its numbers were another sink's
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

bool NativeVideoContainer::drawsWithCairo() const {
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

void NativeVideoContainer::on_realize() {
    Gtk::Widget::on_realize();
    // Only GSK's cairo renderer paints through that memory.
    if (drawsWithCairo()) {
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
    // Under the cairo renderer the view paints the picture's own memory:
    // GTK would convert a texture at every frame.
    Glib::RefPtr<Gdk::Texture> texture;
    VideoFrameSink::CairoFrame frame;
    float tw = 0, th = 0;
    if (m_sink && drawsWithCairo()) {
        frame = m_sink->cairoFrame();
        if (frame.surface) {
            tw = static_cast<float>(cairo_image_surface_get_width(frame.surface));
            th = static_cast<float>(cairo_image_surface_get_height(frame.surface));
        }
    } else if (m_sink) {
        texture = m_sink->texture();
        if (texture) {
            tw = static_cast<float>(texture->get_width());
            th = static_cast<float>(texture->get_height());
        }
    }
    if (tw <= 0 || th <= 0) {
        m_pictureNode.reset();
        gtk_snapshot_append_color(s, &black, &bounds);
    } else {
        // The picture is at its displayed aspect, in device pixels.
        const float device = static_cast<float>(std::max(1, get_scale_factor()));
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
        // The picture first: cairo then paints it straight into the frame,
        // which is still clear, rather than through an image of its own.
        graphene_rect_t picture = GRAPHENE_RECT_INIT(x, y, w, h);
        if (texture) {
            gtk_snapshot_append_texture(s, texture->gobj(), &picture);
        } else if (GskRenderNode* node = cairoPictureNode(frame, picture)) {
            gtk_snapshot_append_node(s, node);
        }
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
    }
    if (clipped) {
        gtk_snapshot_pop(s);
    }
}

GskRenderNode* NativeVideoContainer::cairoPictureNode(const VideoFrameSink::CairoFrame& frame,
                                                     const graphene_rect_t& place) {
    if (m_pictureNode && m_pictureNodeSequence == frame.sequence &&
        graphene_rect_equal(&m_pictureNodePlace, &place)) {
        return m_pictureNode.get();
    }
    m_pictureNode.reset(gsk_cairo_node_new(&place));
    m_pictureNodeSequence = frame.sequence;
    m_pictureNodePlace = place;
    cairo_t* cr = gsk_cairo_node_get_draw_context(m_pictureNode.get());
    // The node's recording reads the picture's memory whenever GTK draws
    // it: it holds the picture for as long as GTK keeps the node.
    auto* hold = new std::shared_ptr<const void>(frame.hold);
    if (cairo_surface_set_user_data(cairo_get_target(cr), &kPictureHold, hold, [](void* data) {
            delete static_cast<std::shared_ptr<const void>*>(data);
        }) != CAIRO_STATUS_SUCCESS) {
        delete hold;
        cairo_destroy(cr);
        m_pictureNode.reset();
        return nullptr;
    }
    const double tw = cairo_image_surface_get_width(frame.surface);
    const double th = cairo_image_surface_get_height(frame.surface);
    cairo_translate(cr, place.origin.x, place.origin.y);
    cairo_scale(cr, place.size.width / tw, place.size.height / th);
    cairo_set_source_surface(cr, frame.surface, 0, 0);
    // Scaled, the edges sample their own pixels, not transparent ones.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, tw, th);
    cairo_fill(cr);
    cairo_destroy(cr);
    return m_pictureNode.get();
}

} // namespace aurelune
