/*
 * Decodes in one pass: the length and padding are settled first, then each symbol adds six bits to
 * an accumulator that gives up a byte whenever eight are held.
 */
#include "checks/StrictBase64.hpp"

#include <cstdint>

namespace aurelune {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::optional<std::string> decodeStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    // "TQ==" leaves 2 symbols, 12 bits: one byte, and 4 bits dropped.
    const std::size_t symbols = text.size() - padding;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        int value = sextet(text[i]);
        if (value < 0) {
            return std::nullopt;  // also a "=" before the end
        }
        // For "TWFu", T (19) and W (22) make 12 bits, 1238; shifting off the 4 still held gives
        // 77, "M". Bits already used run off the top of the unsigned value.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return bytes;
}

} // namespace aurelune
