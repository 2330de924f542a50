#pragma once
// The look of the player overlay: colours, radii, insets and the dark
// materials of its bars and cards, as a style sheet scoped to the player's
// own classes. Each view adds it to its display while realized and takes it
// away again, so nothing is left behind when the last player closes.

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>

namespace aurelune {

class PlayerControlsStyle {
public:
    PlayerControlsStyle();
    ~PlayerControlsStyle();
    PlayerControlsStyle(const PlayerControlsStyle&) = delete;
    PlayerControlsStyle& operator=(const PlayerControlsStyle&) = delete;

    void attach(const Glib::RefPtr<Gdk::Display>& display);
    void detach();

private:
    Glib::RefPtr<Gtk::CssProvider> m_provider;
    Glib::RefPtr<Gdk::Display> m_display;
};

} // namespace aurelune
