/*
 * Writes each byte as two digits, high half first, so 0xAF becomes "af".
 */
#include "remote/HexEncoding.hpp"

namespace aurelune::remote {

std::string hexEncodedBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would index outside the table.
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

} // namespace aurelune::remote
