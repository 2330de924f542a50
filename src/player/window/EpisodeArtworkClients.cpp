/*
 * Picks the HTTP client for an address by comparing its scheme, host and port with the backend's.
 * Addresses that do not parse go to the outside client.
 */
#include "player/window/EpisodeArtworkClients.hpp"

#include <glib.h>

#include <optional>
#include <tuple>

namespace aurelune {

namespace {

using Origin = std::tuple<std::string, std::string, int>;

std::optional<Origin> originOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return std::nullopt;
    }
    std::string scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    std::optional<Origin> origin;
    if (host && (scheme == "http" || scheme == "https")) {
        int port = g_uri_get_port(uri);
        // GLib gives -1 for an unwritten port; the default is filled in so that port 80 written
        // out and left out compare equal.
        if (port < 0) {
            port = scheme == "https" ? 443 : 80;
        }
        // Host names ignore case. Origin copies the folded text, so it can be freed.
        char* folded = g_ascii_strdown(host, -1);
        origin = Origin{scheme, folded, port};
        g_free(folded);
    }
    g_uri_unref(uri);
    return origin;
}

} // namespace

EpisodeArtworkClients::EpisodeArtworkClients(std::string backendOrigin, HttpClient& backend,
                                             HttpClient& outside)
    : m_backendOrigin(std::move(backendOrigin)), m_backend(backend), m_outside(outside) {}

bool EpisodeArtworkClients::isBackendAddress(const std::string& url) const {
    auto backend = originOf(m_backendOrigin);
    // Two unreadable addresses would compare equal as empty optionals, so the backend's must exist
    // first.
    return backend && originOf(url) == backend;
}

HttpClient& EpisodeArtworkClients::clientFor(const std::string& url) const {
    return isBackendAddress(url) ? m_backend : m_outside;
}

} // namespace aurelune
