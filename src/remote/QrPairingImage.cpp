/*
 * Loads a picture file, turns it upright, reduces it to grey levels and searches it for QR codes.
 * A file that does not load or has an unsuitable pixel layout gives Unreadable; a picture with no
 * code bearing the prefix gives NotFound. Only the prefix is looked at here: the fields are left
 * to PairingCode::parse.
 */
#include "remote/QrPairingImage.hpp"

#include "remote/PairingCode.hpp"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>
#include <vector>

namespace aurelune::remote {

namespace {

using PixbufPtr = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

// Grey levels of the picture, each pixel laid on a white background.
std::vector<uint8_t> luminance(GdkPixbuf* picture) {
    // Relies on the caller's checks: 8-bit samples and at least three channels, since p[0] to p[2]
    // are read for each pixel.
    int width = gdk_pixbuf_get_width(picture);
    int height = gdk_pixbuf_get_height(picture);
    int channels = gdk_pixbuf_get_n_channels(picture);
    // Rows may end in padding, so a row starts at y * stride; the grey buffer is packed, with rows
    // exactly width apart.
    int stride = gdk_pixbuf_get_rowstride(picture);
    bool alpha = gdk_pixbuf_get_has_alpha(picture);
    const guint8* pixels = gdk_pixbuf_read_pixels(picture);
    std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            unsigned opacity = alpha ? p[3] : 255;
            // Blends one channel with white by opacity: black at opacity 128 gives (0 + 255 * 127)
            // / 255 = 127, and a fully transparent pixel gives 255.
            auto onWhite = [opacity](unsigned c) {
                return (c * opacity + 255 * (255 - opacity)) / 255;
            };
            grey[static_cast<std::size_t>(y) * width + x] =
                ZXing::RGBToLum(onWhite(p[0]), onWhite(p[1]), onWhite(p[2]));
        }
    }
    return grey;
}

} // namespace

QrReadResult readPairingImage(const std::string& path) {
    GError* error = nullptr;
    PixbufPtr loaded(gdk_pixbuf_new_from_file(path.c_str(), &error), &g_object_unref);
    // The cause of a failed load is dropped, as the null pointer is enough below; the call does
    // nothing when no error was set.
    g_clear_error(&error);
    if (!loaded || gdk_pixbuf_get_bits_per_sample(loaded.get()) != 8 ||
        gdk_pixbuf_get_n_channels(loaded.get()) < 3) {
        return {QrReadResult::Outcome::Unreadable, {}};
    }
    // The result is a reference of its own even when no turn is needed, so both holders release
    // theirs. Its width and height may be swapped, hence the sizes below come from it.
    PixbufPtr picture(gdk_pixbuf_apply_embedded_orientation(loaded.get()), &g_object_unref);
    if (!picture) {
        return {QrReadResult::Outcome::Unreadable, {}};
    }
    auto grey = luminance(picture.get());
    // The view points into grey without copying, so grey must outlive the reading.
    ZXing::ImageView image(grey.data(), gdk_pixbuf_get_width(picture.get()),
                           gdk_pixbuf_get_height(picture.get()), ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // A photo may show several QR codes; those without the prefix are passed over.
    for (const auto& result : ZXing::ReadBarcodes(image, hints)) {
        auto text = result.text();
        if (!text.empty() && text.starts_with(kPairingPayloadPrefix)) {
            return {QrReadResult::Outcome::Found, std::move(text)};
        }
    }
    return {QrReadResult::Outcome::NotFound, {}};
}

} // namespace aurelune::remote
