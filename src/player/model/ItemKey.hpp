#pragma once
// The rule every item key from the library page must satisfy before the
// player builds a backend address from it: a film, an episode, a live
// channel, a downloaded item or a replay, each a fixed prefix and a
// restricted identifier. The whole key must match; nothing may follow.

#include <string_view>

namespace aurelune {

// film:<digits> | serie:<digits>:<digits> | live:<digits> |
// download:<32 lowercase hex digits> | replay:<1 to 180 of [A-Za-z0-9:_-]>
bool isValidItemKey(std::string_view key);

// live:<digits>, the whole text.
bool isLiveChannelKey(std::string_view key);

} // namespace aurelune
