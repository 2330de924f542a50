#pragma once
// What the native player plays: the item, where its progress is saved, its
// title and start, the user's profile and token, the kind of item and the
// series' episodes. Built from the library page's play message (validated
// field by field), from the demo catalogue, or directly by the self-checks.

#include "platform/Json.hpp"
#include "player/model/NativeEpisode.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aurelune {

struct NativeMovieRequest {
    std::string key;
    std::string progressKey; // sent as "mediaId"; empty: no progress is saved
    std::string title;
    double start = 0;    // seconds
    double duration = 0; // seconds; 0 = unknown
    std::string profile;
    std::string token;         // a secret: never logged
    std::string kind = "film"; // "film", "serie", "live", "replay" or any other text
    std::vector<NativeEpisode> episodes;
    std::optional<std::string> testURL; // a direct media address (demo, self-checks)
    std::map<std::string, std::string> liveContext;
    std::string removalStamp;
    std::string providerId;
    std::string accountScope;

    // Nothing when the message is unusable; never reports why.
    static std::optional<NativeMovieRequest> parse(const json::Value& message,
                                                   std::string_view origin);
    // The demo item with that id, or nothing.
    static std::optional<NativeMovieRequest> demo(std::string_view id);

    bool savesProgress() const { return !testURL && !progressKey.empty() && kind != "live"; }
    bool isLive() const { return kind == "live"; }
    bool isReplay() const { return kind == "replay"; }

    bool operator==(const NativeMovieRequest&) const = default;
};

} // namespace aurelune
