/*
 * Holds the fixed cases of the live check and judges them from values handed in, without waiting
 * or opening a window. The check walks the ids in order, turns each into a play message, then asks
 * for a verdict on the error text or on the player.
 */
#include "checks/LiveCheckCases.hpp"

#include "checks/PlayerReadings.hpp"

namespace aurelune::LiveCheckCases {

const std::vector<std::string>& order() {
    static const std::vector<std::string> ids{"1", "2", "7", "4", "3", "5"};
    return ids;
}

json::Value playMessage(const std::string& id) {
    return json::Value{
        {"key", "live:" + id},
        {"progressKey", ""},
        {"title", "Direct · Test local " + id},
        {"profile", ""},
        {"token", ""},
        {"kind", "live"},
    };
}

bool expectsRefusal(const std::string& id) {
    return id == "3" || id == "5";
}

bool refusalHolds(const std::string& id, const std::string& error) {
    // An id without a word of its own gives null, and the verdict is then false whatever the error
    // says.
    const char* word = id == "3" ? "refuse" : id == "5" ? "limite" : nullptr;
    return word && !error.empty() && error.find(word) != std::string::npos;
}

bool channelBack(const MediaPlayer* current, const MediaPlayer* stopped) {
    return current && current != stopped && current->isPlaying() && current->hasMedia() &&
           picturesCount(current) > 5;
}

} // namespace aurelune::LiveCheckCases
