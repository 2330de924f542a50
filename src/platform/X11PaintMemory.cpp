#include "platform/X11PaintMemory.hpp"

#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>

namespace aurelune::x11 {

namespace {

constexpr const char* kKeptKey = "aurelune-kept-paint-memory";

// The largest frame any monitor of the display shows, in device pixels.
void largestMonitor(GdkDisplay* display, int& width, int& height) {
    width = 1920;
    height = 1080;
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        width = std::max(width, geometry.width * scale);
        height = std::max(height, geometry.height * scale);
        g_object_unref(monitor);
    }
}

} // namespace

void keepPaintMemory(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display) || g_object_get_data(G_OBJECT(display), kKeptKey)) {
        return;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const int screen = DefaultScreen(xdisplay);
    cairo_surface_t* root = cairo_xlib_surface_create(xdisplay, gdk_x11_display_get_xrootwindow(display),
                                                      DefaultVisual(xdisplay, screen), 1, 1);
    int width = 0, height = 0;
    largestMonitor(display, width, height);
    // A frame-sized image makes cairo create a pool fit for frames; the
    // small one, taken from that pool, keeps it once the large one is gone.
    // Without shared memory both are plain images and nothing is kept.
    cairo_surface_t* frame = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* kept = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_surface_destroy(frame);
    cairo_surface_destroy(root);
    g_object_set_data_full(G_OBJECT(display), kKeptKey, kept,
                           [](gpointer surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); });
}

} // namespace aurelune::x11
