#include "player/window/PlayerWindowStyle.hpp"

#include "platform/DisplayStyle.hpp"

namespace aurelune {

namespace {

// A title bar GTK adds to the window stays black.
constexpr const char* kWindowCss =
    "window.aurelune-player { background: none; }\n"
    "window.aurelune-player > headerbar { background: black; }";

} // namespace

void stylePlayerWindow(Gtk::Window& window) {
    addDisplayStyleOnce("player-window", kWindowCss);
    window.add_css_class("aurelune-player");
}

} // namespace aurelune
