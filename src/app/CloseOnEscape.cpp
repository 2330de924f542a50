/*
 * Binds Escape to GTK's own window.close action, with a controller whose local scope keeps it to
 * the window given.
 */
#include "app/CloseOnEscape.hpp"

namespace aurelune {

void closeOnEscape(Gtk::Window& window) {
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::LOCAL);
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                             Gtk::NamedAction::create("window.close")));
    window.add_controller(keys);
}

} // namespace aurelune
