#pragma once
// Widens the engine's 32-bit statistics counters of one media to 64 bits:
// each reading adds the change since the previous one, modulo 2^32, so a
// counter that wraps (or turns negative as a signed int) keeps counting.

#include "player/engine/MediaPlayer.hpp"

#include <array>
#include <cstdint>

namespace aurelune {

class VlcStatistics {
public:
    // One reading of the engine's counters, as it reports them.
    struct Raw {
        std::int32_t inputBytes = 0;
        std::int32_t demuxBytes = 0;
        std::int32_t decodedPictures = 0;
        std::int32_t lostPictures = 0;
    };

    // Adds a reading and returns the widened totals. The engine has no
    // late-pictures counter (it stays absent), and the displayed pictures
    // are counted by the frame sink (they stay 0 here).
    MediaStatistics add(const Raw& raw);
    MediaStatistics totals() const;
    // A new media starts from zero.
    void reset();

    // The change of one counter from `previous` to `current`, modulo 2^32.
    static std::uint64_t change(std::uint32_t previous, std::uint32_t current) {
        return static_cast<std::uint32_t>(current - previous);
    }

private:
    static constexpr std::size_t kCounters = 4;
    std::array<std::uint32_t, kCounters> m_last{};
    std::array<std::uint64_t, kCounters> m_total{};
};

} // namespace aurelune
