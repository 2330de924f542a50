#pragma once
// The live channels a player window steps through with the arrow keys,
// swipes and channel buttons: the backend's list for the page's live
// filters, kept only where each entry is a usable channel.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aurelune {

struct LiveChannel {
    std::string key;   // "live:" + digits
    std::string title; // the channel's name

    bool operator==(const LiveChannel&) const = default;
};

class LiveZapping {
public:
    LiveZapping() = default;
    // Keeps, in order, the channels whose key is "live:" + digits and whose
    // title is not empty; of several with one key the first wins.
    explicit LiveZapping(const std::vector<LiveChannel>& channels);

    // The channel before (-1) or after (+1) `key`, wrapping at both ends;
    // nothing with fewer than two channels, an unknown key or another offset.
    std::optional<LiveChannel> adjacentChannel(std::string_view key, int offset) const;

    const std::vector<LiveChannel>& channels() const { return m_channels; }

    // Reads the reply {"channels": [{"key": String, "title": String}, ...]};
    // one missing or mistyped member anywhere makes the whole reply unusable.
    static std::optional<std::vector<LiveChannel>> decodeReply(std::string_view body);

    bool operator==(const LiveZapping&) const = default;

private:
    std::vector<LiveChannel> m_channels;
};

} // namespace aurelune
