/*
 * Draws QR codes in a row on an RGB or RGBA canvas and saves it. Each code gets a square cell, its
 * modules are written straight into the pixel buffer, and a failed save throws.
 */
#include "support/QrImages.hpp"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdexcept>

namespace aurelune::testing {

void saveQrPicture(const QrPicture& picture, const std::string& path) {
    // A cell is the code plus 20 pixels on each side. With codeSize 300 it is 340 wide, so two
    // codes need 680 pixels and the second starts at 360.
    int cell = picture.codeSize + 40;
    // Counting at least one cell keeps the canvas from having zero width when there are no codes.
    // The requested canvas can enlarge the picture but not cut it: 1000×100 with one 300-pixel
    // code becomes 1000×340.
    int width = std::max(picture.canvasWidth,
                         cell * std::max<int>(1, static_cast<int>(picture.codes.size())));
    int height = std::max(picture.canvasHeight, cell);
    // JPEG has no alpha channel, so its pixels take three bytes instead of four.
    bool alpha = picture.format != "jpeg";
    int channels = alpha ? 4 : 3;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    // White, or fully transparent black: a code drawn on nothing.
    gdk_pixbuf_fill(pixbuf, picture.transparentBackground ? 0x00000000 : 0xffffffff);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (std::size_t i = 0; i < picture.codes.size(); ++i) {
        auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                          .setMargin(picture.transparentBackground ? 0 : 4)
                          .encode(picture.codes[i], picture.codeSize, picture.codeSize);
        int left = static_cast<int>(i) * cell + 20;
        // The extra bounds keep writes inside the canvas even if the matrix comes out larger than
        // the size asked for.
        for (int y = 0; y < matrix.height() && y + 20 < height; ++y) {
            for (int x = 0; x < matrix.width() && left + x < width; ++x) {
                if (!matrix.get(x, y)) {
                    continue;
                }
                // Rows may be padded, so the row offset uses the stride rather than width times
                // channels.
                guint8* p = pixels + (y + 20) * stride + (left + x) * channels;
                p[0] = p[1] = p[2] = 0;
                if (alpha) {
                    // On a transparent canvas a black module stays invisible until its alpha is
                    // raised too.
                    p[3] = 255;
                }
            }
        }
    }
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), picture.format.c_str(), &error, nullptr);
    // Released before the error check, so the throwing path does not leak it.
    g_object_unref(pixbuf);
    if (!ok) {
        std::string message = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("cannot save a QR picture: " + message);
    }
}

} // namespace aurelune::testing
