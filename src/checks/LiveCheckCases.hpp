#pragma once
// The live playback check's channels and verdicts, as pure functions: six
// channels of the fixture in a fixed order, four expected to show moving
// pictures with sound, two expected to be refused with their own word.

#include "platform/Json.hpp"
#include "player/engine/MediaPlayer.hpp"

#include <string>
#include <vector>

namespace aurelune::LiveCheckCases {

// "1", "2", "7", "4", "3", "5".
const std::vector<std::string>& order();

// The play message of a channel, as the library page would send it.
json::Value playMessage(const std::string& id);

bool expectsRefusal(const std::string& id);

// The error holds the case's word ("refuse" for "3", "limite" for "5"),
// case-sensitively.
bool refusalHolds(const std::string& id, const std::string& error);

// A new player object, not the stopped one, playing with more than five
// pictures of its media.
bool channelBack(const MediaPlayer* current, const MediaPlayer* stopped);

} // namespace aurelune::LiveCheckCases
