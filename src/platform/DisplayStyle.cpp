/*
 * Installs a style sheet on the default display and marks the display itself, so the mark lasts as
 * long as the display does.
 */
#include "platform/DisplayStyle.hpp"

#include <gtkmm.h>

#include <string>

namespace aurelune {

void addDisplayStyleOnce(const char* name, const char* css) {
    auto display = Gdk::Display::get_default();
    const std::string key = std::string("aurelune-style-") + name;
    if (!display || display->get_data(Glib::Quark(key))) {
        return;
    }
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Any non-null pointer serves as the mark; nothing here reads it as an address.
    display->set_data(Glib::Quark(key), GINT_TO_POINTER(1));
}

} // namespace aurelune
