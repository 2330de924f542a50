#pragma once
// Escape closes the application's secondary windows (settings, About), as
// it closes dialogs everywhere else on the desktop.

#include <gtkmm.h>

namespace aurelune {

void closeOnEscape(Gtk::Window& window);

} // namespace aurelune
