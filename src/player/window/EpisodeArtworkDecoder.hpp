#pragma once
// Decodes a downloaded episode picture at the end card's size. The picture's
// own declared size is checked before any pixel is decoded, so a small file
// that declares a huge picture is refused instead of filling the memory.

#include <gtkmm.h>

#include <string_view>

namespace aurelune {

// Pictures larger than this many pixels are refused.
inline constexpr long long kArtworkPixelLimit = 40'000'000;

// The picture scaled to cover width × height, or nothing for bytes that are
// no picture, a picture past the limit, or an empty answer.
Glib::RefPtr<Gdk::Pixbuf> decodeEpisodeArtwork(std::string_view bytes, int width, int height);

} // namespace aurelune
