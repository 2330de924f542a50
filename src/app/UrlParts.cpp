#include "app/UrlParts.hpp"

#include <glib.h>

namespace aurelune {

std::optional<UrlParts> UrlParts::parse(std::string_view text) {
    std::string copy(text);
    // Encoded and non-DNS: the host and path stay as written (no IDN or
    // case folding, no percent decoding).
    GUri* uri = g_uri_parse(copy.c_str(),
                            static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                            nullptr);
    if (!uri) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = g_uri_get_scheme(uri);
    parts.writtenScheme = copy.substr(0, parts.scheme.size());
    if (const char* host = g_uri_get_host(uri)) {
        parts.host = host;
    }
    parts.port = g_uri_get_port(uri);
    parts.path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return parts;
}

} // namespace aurelune
