#pragma once
// Which renderer GTK draws our windows with. On a software rasteriser
// (llvmpipe, softpipe, swrast) GSK's cairo renderer costs about half of its GL
// renderer, whose shaders then run on the CPU; on a real GPU the GL renderer
// is the better one. GTK reads GSK_RENDERER once, when the first window is
// realised, so the choice is made before that. A user's own GSK_RENDERER
// always wins.

#include <gdk/gdk.h>

#include <optional>
#include <string>
#include <string_view>

namespace aurelune::renderer {

// The GL_RENDERER text of a throw-away GL context on the display; empty when
// the display gives no GL.
std::string probeGlRenderer(GdkDisplay* display);

bool isSoftwareRasteriser(std::string_view glRenderer);

// The GSK_RENDERER value to set, or nullopt to leave GTK's own choice.
std::optional<std::string> choose(const char* userSetting, std::string_view glRenderer);

// Probes the default display (only when the user set nothing) and sets
// GSK_RENDERER accordingly. Call once at start, before any window exists.
void chooseForThisMachine();

} // namespace aurelune::renderer
