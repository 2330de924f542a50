#pragma once
// The player window's own look: no background under the video view, which
// draws all of its area, picture and bars. Under a software renderer a
// background there would cost one more fill of the window at every frame.

#include <gtkmm/window.h>

namespace aurelune {

void stylePlayerWindow(Gtk::Window& window);

} // namespace aurelune
