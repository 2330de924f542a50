#include "player/aids/NextEpisodeOffer.hpp"

#include <algorithm>
#include <cmath>

namespace aurelune {

NextEpisodeOffer::NextEpisodeOffer(Clock& clock) : m_clock(clock) {}

void NextEpisodeOffer::offer(Episode episode, bool automatic,
                             std::function<bool()> automaticAllowed,
                             std::function<void()> action) {
    reset();
    m_episode.set(std::move(episode));
    m_action = std::move(action);
    m_automaticAllowed = std::move(automaticAllowed);
    m_cancelled.set(false);
    if (!automatic) {
        return;
    }
    m_deadline = m_clock.uptime() + kCountdownSeconds;
    m_remaining.set(static_cast<int>(kCountdownSeconds));
    // The timer reaches the offer only while it exists.
    std::weak_ptr<void> alive = m_lifetime.weak();
    m_timer = std::make_unique<RepeatingTimer>(m_clock, kTickSeconds, [this, alive] {
        // The tick may drop this very timer: use only copies from here.
        auto* self = this;
        if (!std::weak_ptr<void>(alive).expired()) {
            self->tick();
        }
    });
}

void NextEpisodeOffer::tick() {
    if (!m_deadline) {
        return;
    }
    // Below a microsecond the clock's rounding, not time, is left.
    constexpr double kClockGrain = 1e-6;
    const double left = std::ceil(*m_deadline - m_clock.uptime() - kClockGrain);
    const int seconds = static_cast<int>(std::clamp(left, 0.0, kCountdownSeconds));
    m_remaining.set(seconds);
    if (seconds > 0) {
        return;
    }
    if (m_automaticAllowed && m_automaticAllowed()) {
        // Reset first: the card is gone and no later tick can act again.
        auto action = std::move(m_action);
        reset();
        if (action) {
            action();
        }
        return;
    }
    cancel();
}

void NextEpisodeOffer::cancel() {
    if (m_deadline) {
        m_cancelled.set(true);
    }
    m_timer.reset();
    m_deadline.reset();
    m_remaining.set(std::nullopt);
}

void NextEpisodeOffer::reset() {
    cancel();
    m_episode.set(std::nullopt);
    m_action = nullptr;
    m_automaticAllowed = nullptr;
    m_cancelled.set(false);
}

void NextEpisodeOffer::playNow() {
    auto action = std::move(m_action);
    reset();
    if (action) {
        action();
    }
}

} // namespace aurelune
