#include "player/window/NativeVideoSurface.hpp"

namespace aurelune {

NativeVideoSurface::NativeVideoSurface() : Gtk::Box(Gtk::Orientation::HORIZONTAL) {}

void NativeVideoSurface::setPlayer(const std::shared_ptr<MediaPlayer>& player) {
    // Identity decides: a player that is gone never equals a new one.
    auto current = m_player.lock();
    if (!m_container || !m_hasPlayer || current != player) {
        if (m_container) {
            remove(*m_container);
        }
        m_container = Gtk::make_managed<NativeVideoContainer>();
        m_container->set_expand(true);
        append(*m_container);
    }
    m_player = player;
    m_hasPlayer = static_cast<bool>(player);
    m_container->attach(player);
}

} // namespace aurelune
