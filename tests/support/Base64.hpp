#pragma once
// Standard base64 of some bytes, as the self-checks' arguments and the
// update feed's keys and signatures carry them.

#include <glib.h>

#include <cstddef>
#include <string>

namespace aurelune::testing {

inline std::string base64(const void* bytes, std::size_t size) {
    char* encoded = g_base64_encode(static_cast<const guchar*>(bytes), size);
    std::string result = encoded;
    g_free(encoded);
    return result;
}

inline std::string base64(const std::string& text) {
    return base64(text.data(), text.size());
}

} // namespace aurelune::testing
