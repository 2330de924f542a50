/*
 * Turns one JSON entry of the episode list into a NativeEpisode and makes its artwork reference
 * absolute. A bad key or a missing title rejects the entry, while an unusable season or artwork
 * merely leaves that field unset or empty. The artwork is parsed against the origin, checked for
 * scheme and host, then written back as text and checked once more.
 */
#include "player/model/NativeEpisode.hpp"

#include "platform/Text.hpp"
#include "player/model/ItemKey.hpp"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace aurelune {

namespace {

constexpr std::size_t maximumTitleLength = 500;

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// RFC 3986 characters only: GLib escapes most stray characters but leaves a
// host with a space as it is.
bool isUriText(std::string_view text) {
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               allowed.find(c) != std::string_view::npos;
    });
}

} // namespace

std::string resolveArtwork(std::string_view artwork, std::string_view origin) {
    if (artwork.empty()) {
        return {};
    }
    // Keep every component as written: decoding would turn %2F into a slash.
    constexpr auto flags = G_URI_FLAGS_ENCODED;
    // GLib takes NUL-terminated strings, which a string_view does not promise, hence the copies.
    std::string originText(origin);
    std::string artworkText(artwork);
    UriPtr base(g_uri_parse(originText.c_str(), flags, nullptr));
    if (!base) {
        return {};
    }
    // A reference such as /img/a.jpg takes the origin's scheme and host; one with its own scheme
    // keeps its own host, so the result may lie outside the origin.
    UriPtr resolved(g_uri_parse_relative(base.get(), artworkText.c_str(), flags, nullptr));
    if (!resolved) {
        return {};
    }
    // GLib gives schemes in lower case.
    std::string_view scheme = g_uri_get_scheme(resolved.get());
    const char* host = g_uri_get_host(resolved.get());
    // The resolved scheme is tested, not the reference's, so file: and data: references end here
    // as "".
    if ((scheme != "http" && scheme != "https") || !host || !*host) {
        return {};
    }
    // The caller owns this string, so it is copied into out and freed before the check.
    char* text = g_uri_to_string(resolved.get());
    std::string out = text ? text : "";
    g_free(text);
    return isUriText(out) ? out : std::string();
}

std::optional<NativeEpisode> NativeEpisode::parse(const json::Value& entry,
                                                  std::string_view origin) {
    auto key = json::stringAt(entry, "key");
    if (!key || !isValidItemKey(*key)) {
        return std::nullopt;
    }
    auto title = json::stringAt(entry, "title");
    if (!title) {
        return std::nullopt;
    }
    NativeEpisode episode;
    episode.key = *key;
    episode.title = text::graphemePrefix(*title, maximumTitleLength);
    // A negative season, such as -1, is treated like a missing one and the episode is still kept.
    if (auto season = json::integerAt(entry, "season"); season && *season >= 0) {
        episode.season = *season;
    }
    if (auto artwork = json::stringAt(entry, "artwork")) {
        episode.artwork = resolveArtwork(*artwork, origin);
    }
    return episode;
}

} // namespace aurelune
