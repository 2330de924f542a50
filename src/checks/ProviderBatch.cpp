/*
 * Reads a batch text into entries and decides, from one entry or one reading, how the batch check
 * proceeds. One bad element rejects the whole batch, while an entry without a usable address or
 * request is merely skipped. The wait tests keep no state: the caller passes in the previous
 * position and picture count and updates them itself.
 */
#include "checks/ProviderBatch.hpp"

#include "checks/CheckPaths.hpp"
#include "checks/PlayerReadings.hpp"


namespace aurelune::ProviderBatch {

namespace {

constexpr double kDefaultSeekTarget = 60;

json::Value valueOr(const json::Value& entry, std::string_view key, json::Value fallback) {
    const json::Value* value = json::member(entry, key);
    return value ? *value : std::move(fallback);
}

} // namespace

std::optional<std::vector<json::Value>> parseBatch(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    std::vector<json::Value> entries;
    for (const auto& element : *parsed) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        entries.push_back(element);
    }
    return entries;
}

json::Value playMessage(const json::Value& entry) {
    return json::Value{
        {"key", valueOr(entry, "key", "")},
        {"progressKey", ""},
        {"title", valueOr(entry, "title", "Test")},
        {"profile", ""},
        {"token", ""},
        {"start", 0},
        {"duration", valueOr(entry, "duration", 0)},
        {"kind", valueOr(entry, "kind", "film")},
    };
}

std::optional<NativeMovieRequest> usableRequest(const json::Value& entry,
                                                std::string_view origin) {
    // The address only decides whether the entry runs; the play message built below does not carry
    // it.
    auto url = json::stringAt(entry, "macURL");
    if (!url || !isUsableUrl(*url)) {
        return std::nullopt;
    }
    return NativeMovieRequest::parse(playMessage(entry), origin);
}

json::Value echoed(const json::Value& entry, std::string_view key) {
    return valueOr(entry, key, "");
}

bool isLive(const json::Value& entry) {
    // A missing kind, or one that is not text, compares unequal, so such an entry still gets the
    // seek test.
    return json::stringAt(entry, "kind") == "live";
}

double seekTarget(const json::Value& entry) {
    return json::numberAt(entry, "seekTo").value_or(kDefaultSeekTarget);
}

bool videoShowing(const MediaPlayer* player, double position) {
    return player && player->hasVideoOutput() && player->hasMedia() &&
           picturesCount(player) != 0 && position > 0.5;
}

bool seekLanded(double target, const SeekReading& now, double lastPosition,
                std::uint64_t lastPictures) {
    // With a target of 60, 57 is inside and 72 is outside. After a last reading of 58 s and 400
    // pictures, 58.5 s with 412 passes, but 58.5 s with 400 does not.
    return target - 3 <= now.position && now.position < target + 12 &&
           now.position > lastPosition && now.playing && now.hasMedia &&
           now.pictures > lastPictures;
}

} // namespace aurelune::ProviderBatch
