/*
 * Feeds the bytes to a GdkPixbufLoader, whose size-prepared signal sets the output size before the
 * pixels are decoded. The callback and the decoder share a Frame on the stack: it brings in the
 * target size and carries a refusal back.
 */
#include "player/window/EpisodeArtworkDecoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace aurelune {

namespace {

struct Frame {
    int width;
    int height;
    bool refused = false;
};

void sizePreparedCb(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* frame = static_cast<Frame*>(data);
    if (width <= 0 || height <= 0 ||
        static_cast<long long>(width) * static_cast<long long>(height) > kArtworkPixelLimit) {
        frame->refused = true;
        // A zero size makes the loaders stop before they allocate the picture.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    // The larger ratio makes both sides reach the target: a 400 × 200 picture for a 100 × 100
    // frame gives 0.5, hence 200 × 100.
    const double scale = std::max(static_cast<double>(frame->width) / width,
                                  static_cast<double>(frame->height) / height);
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::ceil(width * scale))),
                               std::max(1, static_cast<int>(std::ceil(height * scale))));
}

} // namespace

Glib::RefPtr<Gdk::Pixbuf> decodeEpisodeArtwork(std::string_view bytes, int width, int height) {
    if (bytes.empty() || width <= 0 || height <= 0) {
        return {};
    }
    Frame frame{width, height};
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePreparedCb), &frame);
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size(), nullptr);
    // A loader must be closed before its last reference goes, so this runs even after a failed
    // write.
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    Glib::RefPtr<Gdk::Pixbuf> result;
    if (written && closed && !frame.refused) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
            // The loader owns the pixbuf; true takes a reference of its own, which outlives the
            // unref below.
            result = Glib::wrap(pixbuf, true);
        }
    }
    g_object_unref(loader);
    return result;
}

} // namespace aurelune
