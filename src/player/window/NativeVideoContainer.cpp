#include "player/window/NativeVideoContainer.hpp"

#include "player/engine/VideoFrameSink.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace aurelune {

NativeVideoContainer::NativeVideoContainer() {
    set_name("native-video");
    set_overflow(Gtk::Overflow::HIDDEN);
}

NativeVideoContainer::~NativeVideoContainer() = default;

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
    m_visible = {};
    m_visibleFor = {};
    if (m_sink) {
        m_frameConnection = m_sink->signalFrame().connect(sigc::mem_fun(*this, &NativeVideoContainer::onFrame));
    }
    queue_draw();
}

void NativeVideoContainer::onFrame() {
    // The engine's buffer is padded beyond the picture; the player knows the
    // visible size once its video output runs. Asked again for a new format.
    VideoSize buffer = m_sink ? m_sink->frameSize() : VideoSize{};
    if (m_visible.width == 0 || buffer.width != m_visibleFor.width ||
        buffer.height != m_visibleFor.height) {
        if (auto player = m_player.lock(); player && player->frameSink() == m_sink) {
            VideoSize visible = player->videoSize();
            if (visible.width > 0 && visible.height > 0) {
                m_visible = visible;
                m_visibleFor = buffer;
            }
        }
    }
    queue_draw();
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
    startIfReady();
}

void NativeVideoContainer::on_realize() {
    Gtk::Widget::on_realize();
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
    gtk_snapshot_append_color(s, &black, &bounds);
    Glib::RefPtr<Gdk::Texture> texture = m_sink ? m_sink->texture(m_visible) : Glib::RefPtr<Gdk::Texture>();
    if (texture) {
        // The texture is the visible picture: its size gives the aspect.
        const float tw = static_cast<float>(texture->get_width());
        const float th = static_cast<float>(texture->get_height());
        const float scale = std::min(width / tw, height / th);
        const float w = tw * scale;
        const float h = th * scale;
        graphene_rect_t picture = GRAPHENE_RECT_INIT((width - w) / 2, (height - h) / 2, w, h);
        gtk_snapshot_append_texture(s, texture->gobj(), &picture);
    }
    if (clipped) {
        gtk_snapshot_pop(s);
    }
}

} // namespace aurelune
