#pragma once
// The batch file of the provider batch check and what each entry asks for,
// as pure functions. A batch is a JSON array of objects; an entry runs when
// its "macURL" is a URL and its play message gives a request.

#include "platform/Json.hpp"
#include "player/engine/MediaPlayer.hpp"
#include "player/model/NativeMovieRequest.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aurelune::ProviderBatch {

// The entries, or nothing when the text is not JSON or not an array whose
// elements are all objects.
std::optional<std::vector<json::Value>> parseBatch(std::string_view text);

// The play message given to the request parser: the entry's "key",
// "title", "duration" and "kind" as they stand, whatever their type.
json::Value playMessage(const json::Value& entry);

// The entry's request, or nothing when the entry is skipped.
std::optional<NativeMovieRequest> usableRequest(const json::Value& entry,
                                                std::string_view origin);

// "title" and "kind" as the record echoes them: the entry's value, or "".
json::Value echoed(const json::Value& entry, std::string_view key);

// Only the text "live" itself means a live entry: no seek test.
bool isLive(const json::Value& entry);

// The seek target: the entry's numeric "seekTo", else 60 s.
double seekTarget(const json::Value& entry);

// The first part of the video wait: pictures with a position past 0.5 s.
bool videoShowing(const MediaPlayer* player, double position);

// A seek test passes in [T - 3, T + 12) with the position and the pictures
// moving on since the last test, and the player playing.
struct SeekReading {
    double position = 0;
    bool playing = false;
    bool hasMedia = false;
    std::uint64_t pictures = 0;
};
bool seekLanded(double target, const SeekReading& now, double lastPosition,
                std::uint64_t lastPictures);

} // namespace aurelune::ProviderBatch
