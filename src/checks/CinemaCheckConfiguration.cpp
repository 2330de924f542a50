/*
 * Decodes the argument, parses it and returns the object unchanged, giving up at the first test
 * that fails. Only "url" is examined here; the steps are left to the check itself.
 */
#include "checks/CinemaCheckConfiguration.hpp"

#include "checks/StrictBase64.hpp"

#include <glib.h>

namespace aurelune {

namespace {

bool isFixtureUrl(const std::string& url) {
    // Tested on the text: GLib lower-cases the scheme it parses.
    if (!url.starts_with("http:")) {
        return false;
    }
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return false;
    }
    const char* host = g_uri_get_host(uri);
    bool fixture = host && std::string_view(host) == "127.0.0.1" && !g_uri_get_userinfo(uri);
    g_uri_unref(uri);
    return fixture;
}

} // namespace

std::optional<json::Value> cinemaCheckConfiguration(const std::optional<std::string>& argument) {
    if (!argument) {
        return std::nullopt;
    }
    auto bytes = decodeStrictBase64(*argument);
    if (!bytes) {
        return std::nullopt;
    }
    auto configuration = json::parse(*bytes);
    if (!configuration || !configuration->is_object() || configuration->empty()) {
        return std::nullopt;
    }
    auto url = json::stringAt(*configuration, "url");
    if (!url || !isFixtureUrl(*url)) {
        return std::nullopt;
    }
    return configuration;
}

} // namespace aurelune
