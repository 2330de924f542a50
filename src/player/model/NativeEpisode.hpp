#pragma once
// One episode of the series being played, as the library page lists it.

#include "platform/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aurelune {

struct NativeEpisode {
    std::string key;
    std::string title;
    std::optional<std::int64_t> season; // never negative
    std::string artwork;                // absolute http(s) address, or ""

    // Nothing when the entry is unusable (no valid key, no title).
    static std::optional<NativeEpisode> parse(const json::Value& entry, std::string_view origin);

    bool operator==(const NativeEpisode&) const = default;
};

// An artwork reference made absolute against the backend origin; "" unless
// the result is an http or https address.
std::string resolveArtwork(std::string_view artwork, std::string_view origin);

} // namespace aurelune
