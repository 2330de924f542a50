/*
 * Picks from the feed's JSON text the one update to offer, or says that there is none or why it
 * fails. The choice is made in two passes: the highest version above the installed build is found
 * first, and only that item's address, length and signature are then checked. A bad newest item
 * therefore gives a Failure, not a fall back to an older one.
 */
#include "app/UpdateFeed.hpp"

#include <glib.h>

#include <vector>

namespace aurelune {

namespace {

// Each part needs at least one digit, so "1..2", ".1" and "1." are all unreadable.
std::optional<std::vector<std::uint64_t>> versionParts(const std::string& text) {
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> parts;
    std::uint64_t value = 0;
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Tested before the multiplication, which keeps the value far from overflow: the
            // largest part that can result is 10000000009.
            if (value > 1'000'000'000) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        } else if (c == '.' && digits) {
            parts.push_back(value);
            value = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    parts.push_back(value);
    return parts;
}

bool isHttpsUrl(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return false;
    }
    bool https = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && g_uri_get_host(uri) &&
                 *g_uri_get_host(uri);
    g_uri_unref(uri);
    return https;
}

} // namespace

std::optional<int> UpdateFeed::compareVersions(const std::string& a, const std::string& b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    if (!left || !right) {
        return std::nullopt;
    }
    // Missing parts count as zero, so "1.2" equals "1.2.0" and is below "1.2.1".
    for (std::size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
        auto x = i < left->size() ? (*left)[i] : 0;
        auto y = i < right->size() ? (*right)[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

UpdateFeed::Choice UpdateFeed::choose(const std::string& feedText,
                                      const std::string& installedBuild) {
    auto feed = json::parse(feedText);
    const json::Value* items = feed ? json::arrayAt(*feed, "items") : nullptr;
    if (!items) {
        return Failure{"le flux des mises à jour est illisible"};
    }
    const json::Value* newest = nullptr;
    // Starting from the installed build means an item has to beat it as well as the earlier items.
    // With "1.9" installed and "1.8", "1.10", "1.10.0" offered, the second is kept, as an equal
    // version does not replace it.
    std::string newestVersion = installedBuild;
    for (const auto& item : *items) {
        auto version = json::stringAt(item, "version");
        if (!version) {
            continue;
        }
        auto order = compareVersions(*version, newestVersion);
        if (order && *order > 0) {
            newest = &item;
            newestVersion = *version;
        }
    }
    if (!newest) {
        return UpToDate{};
    }
    UpdateItem update;
    update.version = newestVersion;
    update.displayVersion = json::stringAt(*newest, "displayVersion").value_or(newestVersion);
    update.url = json::stringAt(*newest, "url").value_or("");
    update.signature = json::stringAt(*newest, "signature").value_or("");
    auto length = json::integerAt(*newest, "length");
    if (!isHttpsUrl(update.url)) {
        return Failure{"la mise à jour n’est pas proposée par une adresse sûre (https)"};
    }
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    // Exactly 536870912 bytes is still accepted.
    if (!length || *length <= 0 || static_cast<std::uint64_t>(*length) > kMaximumArchiveBytes) {
        return Failure{"la taille annoncée de la mise à jour est invalide"};
    }
    if (update.signature.empty()) {
        return Failure{"la mise à jour n’est pas signée"};
    }
    update.length = static_cast<std::uint64_t>(*length);
    return update;
}

} // namespace aurelune
