#pragma once
// Shows the model's current player in a NativeVideoContainer of its own: a
// new player gets a new container (and so its own start), the same player is
// attached again. Stopping and releasing players is the model's business.

#include "player/window/NativeVideoContainer.hpp"

#include <gtkmm/box.h>

#include <memory>

namespace aurelune {

// A box rather than a bare widget: GTK then owns the child's unparenting.
class NativeVideoSurface : public Gtk::Box {
public:
    NativeVideoSurface();

    void setPlayer(const std::shared_ptr<MediaPlayer>& player);
    // The container of the current player; null before the first.
    NativeVideoContainer* container() const { return m_container; }

private:
    NativeVideoContainer* m_container = nullptr;  // a managed child
    std::weak_ptr<MediaPlayer> m_player;
    bool m_hasPlayer = false;
};

} // namespace aurelune
