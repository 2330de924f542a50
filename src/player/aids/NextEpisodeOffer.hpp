#pragma once
// The offer of the next episode once an episode has ended: the card's
// episode, and a ten-second countdown when automatic advance is allowed.
// At the end of the countdown the next episode starts only if the model
// still agrees; otherwise the countdown counts as cancelled and the card
// stays. The countdown stops whenever the player is not in front.

#include "platform/Clock.hpp"
#include "platform/Published.hpp"
#include "platform/RepeatingTimer.hpp"
#include "platform/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

class NextEpisodeOffer {
public:
    struct Episode {
        std::string title;
        std::string subtitle;
        std::string artwork; // an absolute http(s) address, or empty
        bool operator==(const Episode&) const = default;
    };

    static constexpr double kCountdownSeconds = 10;
    static constexpr double kTickSeconds = 0.2;

    explicit NextEpisodeOffer(Clock& clock);
    NextEpisodeOffer(const NextEpisodeOffer&) = delete;
    NextEpisodeOffer& operator=(const NextEpisodeOffer&) = delete;

    // Replaces any offer; counts down only when `automatic`.
    void offer(Episode episode, bool automatic, std::function<bool()> automaticAllowed,
               std::function<void()> action);
    // One countdown step (the timer's).
    void tick();
    // Stops a running countdown; the card stays.
    void cancel();
    // Withdraws the offer: the card goes.
    void reset();
    void playNow();

    const Published<std::optional<Episode>>& episode() const { return m_episode; }
    Published<std::optional<Episode>>& episode() { return m_episode; }
    const Published<std::optional<int>>& remaining() const { return m_remaining; }
    Published<std::optional<int>>& remaining() { return m_remaining; }
    const Published<bool>& cancelled() const { return m_cancelled; }
    Published<bool>& cancelled() { return m_cancelled; }
    bool countingDown() const { return m_deadline.has_value(); }

private:
    Clock& m_clock;
    Published<std::optional<Episode>> m_episode;
    Published<std::optional<int>> m_remaining;
    Published<bool> m_cancelled{false};
    std::optional<double> m_deadline;
    std::unique_ptr<RepeatingTimer> m_timer;
    std::function<void()> m_action;
    std::function<bool()> m_automaticAllowed;
    Lifetime m_lifetime;
};

} // namespace aurelune
