/*
 * Builds the request that the player works from, out of a JSON message or a demo catalogue entry.
 * parse gives nothing when the key, title, profile or token is unusable, while the remaining
 * fields fall back to defaults. demo fills testURL, which parse leaves unset, so savesProgress is
 * false for demo items.
 */
#include "player/model/NativeMovieRequest.hpp"

#include "platform/Text.hpp"
#include "player/model/DemoCatalogue.hpp"
#include "player/model/ItemKey.hpp"

#include <algorithm>
#include <glib.h>

namespace aurelune {

namespace {

// The three text limits count graphemes, not bytes, so accented letters cost no more than plain
// ones.
constexpr std::size_t maximumTitleLength = 500;
constexpr std::size_t maximumProfileLength = 128;
constexpr std::size_t maximumTokenLength = 256;
constexpr double maximumStart = 12 * 3600;

} // namespace

std::optional<NativeMovieRequest> NativeMovieRequest::parse(const json::Value& message,
                                                            std::string_view origin) {
    auto key = json::stringAt(message, "key");
    if (!key || !isValidItemKey(*key)) {
        return std::nullopt;
    }
    // A long title does not refuse the message: it is cut below, unlike the profile and token,
    // which are refused past their limits.
    auto title = json::stringAt(message, "title");
    if (!title) {
        return std::nullopt;
    }
    auto profile = json::stringAt(message, "profile");
    if (!profile || text::graphemeLengthExceeds(*profile, maximumProfileLength)) {
        return std::nullopt;
    }
    auto token = json::stringAt(message, "token");
    if (!token || text::graphemeLengthExceeds(*token, maximumTokenLength)) {
        return std::nullopt;
    }

    NativeMovieRequest request;
    request.key = *key;
    request.progressKey = json::stringAt(message, "progressKey").value_or(*key);
    request.title = text::graphemePrefix(*title, maximumTitleLength);
    request.profile = std::move(*profile);
    request.token = std::move(*token);
    request.removalStamp = json::stringAt(message, "removalStamp").value_or("");
    request.providerId = json::stringAt(message, "providerId").value_or("");
    request.accountScope = json::stringAt(message, "accountScope").value_or("");
    // A start of 50000 becomes 43200 and one of -5 becomes 0.
    request.start = std::clamp(json::numberAt(message, "start").value_or(0), 0.0, maximumStart);
    // No upper bound applies; a negative duration becomes 0, which stands for unknown.
    request.duration = std::max(json::numberAt(message, "duration").value_or(0), 0.0);
    request.kind = json::stringAt(message, "kind").value_or("film");
    request.liveContext =
        json::stringMapAt(message, "liveContext").value_or(std::map<std::string, std::string>{});
    if (const auto* episodes = json::arrayAt(message, "episodes")) {
        for (const auto& entry : *episodes) {
            // An entry that does not parse is skipped, and the others keep their order.
            if (auto episode = NativeEpisode::parse(entry, origin)) {
                request.episodes.push_back(std::move(*episode));
            }
        }
    }
    return request;
}

std::optional<NativeMovieRequest> NativeMovieRequest::demo(std::string_view id) {
    for (const auto& entry : demoCatalogue()) {
        if (entry.id != id) {
            continue;
        }
        std::string address(entry.address);
        // The first entry with the id decides: an invalid address ends the search with nothing.
        if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {
            return std::nullopt;
        }
        NativeMovieRequest request;
        request.key = std::string(entry.id);
        request.title = std::string(entry.title);
        request.kind = std::string(entry.kind);
        request.testURL = std::move(address);
        return request;
    }
    return std::nullopt;
}

} // namespace aurelune
