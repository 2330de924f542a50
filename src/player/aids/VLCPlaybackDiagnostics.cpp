/*
 * Follows one player at a time and republishes a snapshot with what it reads. attach sets up the
 * buffering observer and the timer; both lead to refresh, which updates the seek flag,
 * interruptions and rate before it chooses the status. Each refresh starts from the last snapshot,
 * so values it does not replace stay visible. detach ends the measuring, and attach calls it
 * first.
 */
#include "player/aids/VLCPlaybackDiagnostics.hpp"

#include <cmath>
#include <string>

namespace aurelune {

namespace {

// A buffer at 99.9 % or more counts as filled: the engine reports 100 only
// now and then, and the last percent often never arrives.
constexpr double kFilledBuffer = 0.999;

std::optional<std::string> resolutionText(const VideoSize& size) {
    if (size.width == 0 || size.height == 0) {
        return std::nullopt;
    }
    return std::to_string(size.width) + " × " + std::to_string(size.height);
}

} // namespace

// Private keeps construction to this function, so the object is held by a shared_ptr, which
// weak_from_this in attach needs.
std::shared_ptr<VLCPlaybackDiagnostics> VLCPlaybackDiagnostics::create(Clock& clock) {
    return std::make_shared<VLCPlaybackDiagnostics>(Private{}, clock);
}

VLCPlaybackDiagnostics::VLCPlaybackDiagnostics(Private, Clock& clock) : m_clock(clock) {}

void VLCPlaybackDiagnostics::attach(const std::shared_ptr<MediaPlayer>& player, bool local,
                                    bool keepCounters) {
    // Must come before the counters are touched: it closes an open interruption and makes the
    // former player's buffering reports stale.
    detach();
    if (keepCounters) {
        // The new player counts from zero, so earlier losses are kept apart: 12 lost before and 3
        // now are published as 15.
        m_lostBefore += m_lastLost;
        m_lateBefore += m_lastLate;
        // Also clears hasPlayed, so the reopening's own buffering is not an interruption.
        m_interruptions.close(now());
    } else {
        m_interruptions = {};
        m_lostBefore = 0;
        m_lateBefore = 0;
    }
    m_lastLost = 0;
    m_lastLate = 0;
    m_rate = {};
    m_pendingBuffer = false;
    m_seeking = false;
    m_userPaused = false;
    m_player = player;

    PlaybackDiagnosticSnapshot fresh;
    fresh.local = local;
    m_snapshot.set(fresh);

    if (!player) {
        return;
    }
    // The callbacks hold no strong reference, so neither the player's signal nor the timer keeps
    // this object alive.
    std::weak_ptr<VLCPlaybackDiagnostics> weak = weak_from_this();
    const int generation = m_generation;
    // The signal is emitted on the main context already.
    m_observer = player->signalBuffering().connect([weak, generation](float percent) {
        if (auto self = weak.lock()) {
            self->onBuffering(generation, percent);
        }
    });
    // Measures now rather than one timer period later.
    refresh();
    m_timer = std::make_unique<RepeatingTimer>(m_clock, kRefreshSeconds, [weak] {
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
}

void VLCPlaybackDiagnostics::detach() {
    const double t = now();
    m_interruptions.closeOpen(t);
    auto last = m_snapshot.get();
    // Nothing is open after closeOpen, so completedSeconds is the whole total.
    last.interruptionSeconds = m_interruptions.completedSeconds;
    m_snapshot.set(last);
    ++m_generation;
    m_timer.reset();
    // Only this object's own connection goes; others on the player stay.
    m_observer.disconnect();
    m_player.reset();
}

void VLCPlaybackDiagnostics::onBuffering(int generation, float percent) {
    // A report from before the last detach carries an older generation and must not change the new
    // player's flag.
    if (generation != m_generation) {
        return;
    }
    const double filled = static_cast<double>(percent) / 100.0;
    // 50 % is pending, 99.95 % is not, and a percentage that is not finite counts as not pending.
    m_pendingBuffer = std::isfinite(filled) && filled < kFilledBuffer;
    refresh();
}

void VLCPlaybackDiagnostics::setUserPaused(bool paused) {
    m_userPaused = paused;
    if (paused) {
        refresh();
    }
}

void VLCPlaybackDiagnostics::beginSeek() {
    m_seeking = true;
    auto player = m_player.lock();
    // These counts are the baseline that refresh compares with to see that the seek has produced
    // pictures.
    m_seekPictures = player ? PictureCounts::of(*player) : PictureCounts{};
    refresh();
}

void VLCPlaybackDiagnostics::noteStall() {
    const bool active = !m_userPaused && !m_seeking;
    const double t = now();
    if (active && m_interruptions.hasPlayed) {
        // Does nothing when an interruption is already open, so one stall is counted once.
        m_interruptions.open(t);
    } else {
        m_interruptions.closeOpen(t);
    }
}

void VLCPlaybackDiagnostics::refresh() {
    auto player = m_player.lock();
    if (!player || !player->hasMedia()) {
        return;
    }
    const double t = now();
    const auto statistics = player->statistics();
    const auto pictures = PictureCounts::of(statistics);

    // Waits for the buffer as well as new pictures. Until then the seek keeps interruptions
    // closed.
    if (m_seeking && !m_pendingBuffer && picturesAdvanced(m_seekPictures, pictures)) {
        m_seeking = false;
    }
    const auto state = player->state();
    const bool failed = state == PlayerState::Failed;
    const bool halted = failed || state == PlayerState::Ended || state == PlayerState::Stopped;
    const bool paused = m_userPaused || state == PlayerState::Paused;

    if (paused || m_seeking || halted) {
        // closeOpen keeps hasPlayed, so a stall after the pause or seek still counts.
        m_interruptions.closeOpen(t);
    } else {
        m_interruptions.update(m_pendingBuffer, statistics.displayedPictures > 0, t);
    }

    auto next = m_snapshot.get();
    if (next.local) {
        next.receivedMbps.reset();
    } else if (statistics.inputBytes < statistics.demuxBytes) {
        // The stream's input counter does not see everything the demuxer
        // reads: no rate from it until another player comes.
        next.receivedUnavailable = true;
        next.receivedMbps.reset();
    } else if (next.receivedUnavailable) {
        // The flag comes from the previous snapshot, so it holds even if the input counter catches
        // up; attach replaces that snapshot.
        next.receivedMbps.reset();
    } else {
        next.receivedMbps = m_rate.record(statistics.inputBytes, t);
    }

    // An unknown size leaves the last known resolution in place.
    if (auto resolution = resolutionText(player->videoSize())) {
        next.resolution = std::move(resolution);
    }

    // Before a first decoded picture the counts are left as they were, rather than shown as a
    // measured zero.
    if (statistics.decodedPictures > 0) {
        m_lastLost = statistics.lostPictures;
        next.lostPictures = statistics.lostPictures + m_lostBefore;
        if (statistics.latePictures) {
            m_lastLate = *statistics.latePictures;
            next.latePictures = *statistics.latePictures + m_lateBefore;
        }
    }

    next.interruptions = m_interruptions.count;
    next.interruptionSeconds = m_interruptions.totalSeconds(t);

    // The first match wins: a user pause hides a failure, and Failed must be tested before halted,
    // which includes it.
    if (paused) {
        next.status = "En pause";
    } else if (failed) {
        next.status = "Erreur de lecture";
    } else if (halted) {
        next.status = "Lecture arrêtée";
    } else if (m_seeking) {
        next.status = "Déplacement…";
    } else if (m_pendingBuffer) {
        next.status = "Mise en réserve…";
    } else if (statistics.displayedPictures == 0) {
        next.status = "Ouverture…";
    } else {
        next.status = "Lecture en cours";
    }
    m_snapshot.set(std::move(next));
}

} // namespace aurelune
