#pragma once
// Makes GTK and gtkmm usable in a test process that has no Gtk::Application.

#include <gtkmm.h>
#include <gtkmm/init.h>

namespace aurelune::testing {

inline void ensureGtk() {
    if (!gtk_is_initialized()) {
        gtk_init();
    }
    Gtk::init_gtkmm_internals();
}

} // namespace aurelune::testing
