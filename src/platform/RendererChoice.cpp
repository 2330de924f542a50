/*
 * Picks GSK's cairo renderer when OpenGL on this machine is drawn by the CPU, unless GSK_RENDERER
 * is already set. chooseForThisMachine probes the default display, lets choose() decide and writes
 * the variable. It needs an open display and must run before GTK creates its first renderer, which
 * is when GSK reads the variable.
 */
#include "platform/RendererChoice.hpp"

#include <epoxy/gl.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace aurelune::renderer {

std::string probeGlRenderer(GdkDisplay* display) {
    if (!display) {
        return {};
    }
    GError* error = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(display, &error);
    std::string name;
    if (context && gdk_gl_context_realize(context, &error)) {
        // glGetString answers only for a current context. Any failure on the way leaves name
        // empty, which matches no software name, so GTK keeps its default.
        gdk_gl_context_make_current(context);
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
            name = text;
        }
        gdk_gl_context_clear_current();
    }
    g_clear_error(&error);
    g_clear_object(&context);
    return name;
}

bool isSoftwareRasteriser(std::string_view glRenderer) {
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 3> kSoftware{"llvmpipe", "softpipe", "swrast"};
    return std::any_of(kSoftware.begin(), kSoftware.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

std::optional<std::string> choose(const char* userSetting, std::string_view glRenderer) {
    if (userSetting && *userSetting) {
        return std::nullopt;
    }
    if (isSoftwareRasteriser(glRenderer)) {
        return std::string("cairo");
    }
    return std::nullopt;
}

void chooseForThisMachine() {
    const char* user = g_getenv("GSK_RENDERER");
    if (user && *user) {
        return;  // not even probed
    }
    if (auto chosen = choose(user, probeGlRenderer(gdk_display_get_default()))) {
        // TRUE overwrites, so a variable that is set but empty is replaced too.
        g_setenv("GSK_RENDERER", chosen->c_str(), TRUE);
    }
}

} // namespace aurelune::renderer
