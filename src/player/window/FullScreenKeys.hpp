#pragma once
// Keys of a player window's full screen. A full-screen window has no title
// bar on Linux: Escape leaves full screen and F11 toggles it, as in other
// players of the desktop. Keys held with a modifier belong to someone else.

namespace aurelune {

enum class FullScreenKeyAction { None, Leave, Toggle };

FullScreenKeyAction fullScreenKeyAction(unsigned keyval, bool modified, bool fullScreen);

} // namespace aurelune
