/*
 * Turns successive readings into running totals, which last until reset clears them for another
 * media.
 */
#include "player/engine/VlcStatistics.hpp"

namespace aurelune {

MediaStatistics VlcStatistics::add(const Raw& raw) {
    // The slot order must match the indices in totals().
    const std::array<std::uint32_t, kCounters> now{
        static_cast<std::uint32_t>(raw.inputBytes),
        static_cast<std::uint32_t>(raw.demuxBytes),
        static_cast<std::uint32_t>(raw.decodedPictures),
        static_cast<std::uint32_t>(raw.lostPictures),
    };
    for (std::size_t i = 0; i < kCounters; ++i) {
        // From 4294967290 to 5 the change is 11, not a drop.
        m_total[i] += change(m_last[i], now[i]);
        m_last[i] = now[i];
    }
    return totals();
}

MediaStatistics VlcStatistics::totals() const {
    MediaStatistics s;
    s.inputBytes = m_total[0];
    s.demuxBytes = m_total[1];
    s.decodedPictures = m_total[2];
    s.lostPictures = m_total[3];
    return s;
}

void VlcStatistics::reset() {
    // A stale last reading would make a lower first reading look like a wrap.
    m_last.fill(0);
    m_total.fill(0);
}

} // namespace aurelune
