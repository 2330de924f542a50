/*
 * Feeds encoded pictures and other bytes to decodeEpisodeArtwork with an 88 × 132 frame and checks
 * that it returns either a pixbuf that just covers the frame or nothing. The inputs are built in
 * memory: GdkPixbuf encodes the genuine PNGs, and one of those gets its size fields rewritten and
 * its checksum recomputed, so the declared size is its only oddity.
 */
#include "player/window/EpisodeArtworkDecoder.hpp"
#include "support/GtkTest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace aurelune {
namespace {

std::string pngOf(int width, int height) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, width, height);
    pixbuf->fill(0x336699ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

std::uint32_t crc32Of(const std::string& bytes, std::size_t at, std::size_t length) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = at; i < at + length; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the
            // polynomial is applied only for a set bit.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    }
}

// A small PNG whose header declares 60000 × 60000 pixels (its checksum fixed).
std::string hugeDeclaredPng() {
    auto bytes = pngOf(4, 4);
    putBigEndian(bytes, 16, 60000);
    putBigEndian(bytes, 20, 60000);
    // Comes after both size writes because the checksum covers them: 4 type bytes plus 13 data
    // bytes from offset 12, stored right behind at 12 + 17 = 29.
    putBigEndian(bytes, 29, crc32Of(bytes, 12, 17));
    return bytes;
}

TEST(EpisodeArtworkDecoderTest, DecodesAtTheCardsSizeOrRefuses) {
    testing::ensureGtk();
    struct Row {
        const char* name;
        std::string bytes;
        bool decoded;
    };
    const Row rows[] = {
        {"a poster covers the frame", pngOf(200, 300), true},
        {"a wide picture covers the frame too", pngOf(640, 360), true},
        {"a file declaring a huge picture is refused", hugeDeclaredPng(), false},
        {"bytes that are no picture", std::string("<html>404</html>"), false},
        {"an empty answer", std::string(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto pixbuf = decodeEpisodeArtwork(row.bytes, 88, 132);
        ASSERT_EQ(static_cast<bool>(pixbuf), row.decoded);
        if (pixbuf) {
            EXPECT_GE(pixbuf->get_width(), 88);
            EXPECT_GE(pixbuf->get_height(), 132);
            // One side fits exactly, so nothing is scaled further than needed: 640 × 360 becomes
            // about 235 × 132.
            EXPECT_TRUE(pixbuf->get_width() == 88 || pixbuf->get_height() == 132)
                << pixbuf->get_width() << " × " << pixbuf->get_height();
        }
    }
}

} // namespace
} // namespace aurelune
