/*
 * Maps a key press to a full-screen action: F11 toggles in either state, Escape acts only in full
 * screen, and a modifier rules out both.
 */
#include "player/window/FullScreenKeys.hpp"

#include <gdk/gdkkeysyms.h>

namespace aurelune {

FullScreenKeyAction fullScreenKeyAction(unsigned keyval, bool modified, bool fullScreen) {
    if (modified) {
        return FullScreenKeyAction::None;
    }
    if (keyval == GDK_KEY_F11) {
        return FullScreenKeyAction::Toggle;
    }
    if (keyval == GDK_KEY_Escape && fullScreen) {
        return FullScreenKeyAction::Leave;
    }
    return FullScreenKeyAction::None;
}

} // namespace aurelune
