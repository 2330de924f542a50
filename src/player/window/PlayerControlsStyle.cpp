/*
 * Parses a fixed style sheet into one CSS provider and moves that provider between displays. The
 * constructor does the parsing; attach and detach then add or remove the same provider as often as
 * needed. m_display ties them together: it names the display that carries the sheet now, and is
 * empty when none does.
 */
#include "player/window/PlayerControlsStyle.hpp"

#include <gtkmm/stylecontext.h>

namespace aurelune {

namespace {

// Sizes are in logical pixels. The tint of the prominent button is sRGB
// (0.94, 0.66, 0.47); the error card's background (0.09, 0.13, 0.14).
constexpr const char* kStyleSheet = R"css(
.aurelune-player {
  color: white;
}
.aurelune-player:focus-visible {
  outline: none;
}
.aurelune-player .player-hover-layer {
  background: none;
}
.player-bar-top {
  padding: 20px;
  background-color: rgba(0, 0, 0, 0.70);
}
.player-bar-bottom {
  padding: 20px;
  background-color: rgba(0, 0, 0, 0.75);
}
.player-title {
  font-weight: 600;
  font-size: 1.05em;
}
.player-loading-card {
  padding: 20px;
  border-radius: 12px;
  background-color: rgba(0, 0, 0, 0.70);
}
.player-error-card {
  padding: 32px;
  border-radius: 20px;
  background-color: rgb(23, 33, 36);
}
.player-error-card .player-error-title {
  font-size: 0.92em;
  color: rgba(255, 255, 255, 0.60);
}
.player-error-card .player-error-heading {
  font-family: serif;
  font-weight: normal;
  font-size: 28px;
}
.player-time {
  font-feature-settings: "tnum";
}
.player-live-badge {
  font-weight: 600;
}
.player-caption {
  font-size: 0.82em;
  color: rgba(255, 255, 255, 0.60);
}
.aurelune-player button {
  color: white;
  background-image: none;
  background-color: rgba(255, 255, 255, 0.12);
  border: 1px solid transparent;
  box-shadow: none;
  text-shadow: none;
}
.aurelune-player button:hover {
  background-color: rgba(255, 255, 255, 0.20);
}
.aurelune-player button:active,
.aurelune-player button:checked {
  background-color: rgba(255, 255, 255, 0.28);
}
.aurelune-player button:disabled {
  color: rgba(255, 255, 255, 0.35);
  background-color: rgba(255, 255, 255, 0.06);
}
.aurelune-player button.player-bordered {
  border-color: rgba(255, 255, 255, 0.30);
}
.aurelune-player button.player-prominent {
  background-color: rgb(240, 168, 120);
  color: white;
}
.aurelune-player button.player-prominent:hover {
  background-color: rgb(245, 182, 140);
}
.aurelune-player popover.player-track-popover > contents {
  background-color: rgb(36, 36, 36);
  color: white;
}
.aurelune-player popover.player-track-popover button {
  background-color: transparent;
}
.aurelune-player popover.player-track-popover button:hover {
  background-color: rgba(255, 255, 255, 0.15);
}
.aurelune-player scale.player-timeline trough {
  background-color: rgba(255, 255, 255, 0.25);
}
.aurelune-player scale.player-timeline highlight {
  background-color: white;
}
.aurelune-player scale.player-timeline slider {
  background-color: white;
}
)css";

} // namespace

// Parsing needs no display, so it happens once here and a later change of display costs no second
// parse.
PlayerControlsStyle::PlayerControlsStyle() : m_provider(Gtk::CssProvider::create()) {
    m_provider->load_from_data(kStyleSheet);
}

// The display keeps its own reference to an added provider, so without this the rules would stay
// in force after the object is gone.
PlayerControlsStyle::~PlayerControlsStyle() { detach(); }

// Going from display A to B removes the sheet from A and then adds it to B; an empty display just
// detaches.
void PlayerControlsStyle::attach(const Glib::RefPtr<Gdk::Display>& display) {
    // Also catches an empty display while detached, since two empty pointers compare equal.
    if (display == m_display) {
        return;
    }
    // Has to come before m_display changes, because detach reads it to find the display to clean
    // up.
    detach();
    if (!display) {
        return;
    }
    // At application priority these rules win over the theme's but still yield to the user's own
    // style sheet.
    Gtk::StyleContext::add_provider_for_display(display, m_provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    m_display = display;
}

// A second call in a row does nothing, as the first empties m_display; the destructor relies on
// this after an explicit detach.
void PlayerControlsStyle::detach() {
    if (m_display) {
        Gtk::StyleContext::remove_provider_for_display(m_display, m_provider);
        m_display.reset();
    }
}

} // namespace aurelune
