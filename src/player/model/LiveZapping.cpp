/*
 * Turns the backend's channel reply into a ring that is stepped one channel at a time. decodeReply
 * checks the shape of the JSON; the constructor then drops unusable and repeated entries, so
 * adjacentChannel can look a key up and find a single match.
 */
#include "player/model/LiveZapping.hpp"

#include "platform/Json.hpp"
#include "player/model/ItemKey.hpp"

#include <algorithm>

namespace aurelune {

LiveZapping::LiveZapping(const std::vector<LiveChannel>& channels) {
    for (const auto& channel : channels) {
        if (!isLiveChannelKey(channel.key) || channel.title.empty()) {
            continue;
        }
        const bool known = std::any_of(m_channels.begin(), m_channels.end(),
                                       [&](const LiveChannel& kept) { return kept.key == channel.key; });
        if (!known) {
            m_channels.push_back(channel);
        }
    }
}

std::optional<LiveChannel> LiveZapping::adjacentChannel(std::string_view key, int offset) const {
    // Signed on purpose: with an unsigned size, index plus an offset of -1 could not go below
    // zero.
    const auto count = static_cast<long long>(m_channels.size());
    if (count < 2) {
        return std::nullopt;
    }
    auto found = std::find_if(m_channels.begin(), m_channels.end(),
                              [&](const LiveChannel& channel) { return channel.key == key; });
    if (found == m_channels.end() || (offset != 1 && offset != -1)) {
        return std::nullopt;
    }
    const long long index = found - m_channels.begin();
    // Adding count keeps the dividend from going negative, as % keeps its sign. With 3 channels,
    // index 0 and offset -1 give (0 - 1 + 3) % 3 = 2, the last channel.
    return m_channels[static_cast<std::size_t>((index + offset + count) % count)];
}

std::optional<std::vector<LiveChannel>> LiveZapping::decodeReply(std::string_view body) {
    auto reply = json::parse(body);
    if (!reply) {
        return std::nullopt;
    }
    const auto* list = json::arrayAt(*reply, "channels");
    if (!list) {
        return std::nullopt;
    }
    std::vector<LiveChannel> channels;
    channels.reserve(list->size());
    for (const auto& entry : *list) {
        auto key = json::stringAt(entry, "key");
        auto title = json::stringAt(entry, "title");
        if (!key || !title) {
            return std::nullopt;
        }
        channels.push_back({std::move(*key), std::move(*title)});
    }
    // An empty array gives an empty list, which differs from the nullopt of an unreadable reply.
    return channels;
}

} // namespace aurelune
