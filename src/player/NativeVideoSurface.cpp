/*
 * Keeps at most one video container as its child and replaces it when the player changes, so a
 * container never passes from one player object to another.
 */
#include "NativeVideoSurface.hpp"

#include <gtkmm/binlayout.h>

namespace aurelune {

NativeVideoSurface::NativeVideoSurface() {
    set_layout_manager(Gtk::BinLayout::create());
}

NativeVideoSurface::~NativeVideoSurface() {
    // The container was parented by hand, so it has to be unparented by hand before this widget
    // goes.
    if (m_container) {
        m_container->unparent();
    }
}

void NativeVideoSurface::setPlayer(const std::shared_ptr<MediaPlayer>& player) {
    // Identity decides: a player that is gone never equals a new one.
    auto current = m_player.lock();
    // An expired weak pointer locks to null and would equal a null player; m_hasPlayer tells the
    // two apart.
    if (!m_container || !m_hasPlayer || current != player) {
        if (m_container) {
            m_container->unparent();
        }
        m_container = Gtk::make_managed<NativeVideoContainer>();
        m_container->set_expand(true);
        m_container->set_parent(*this);
    }
    m_player = player;
    m_hasPlayer = static_cast<bool>(player);
    m_container->attach(player);
}

} // namespace aurelune
