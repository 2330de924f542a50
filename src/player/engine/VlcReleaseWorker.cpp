/*
 * Runs each stop and release on a detached thread and counts the unfinished jobs under a mutex,
 * which lets waitForIdle sleep until the count reaches zero. A job is counted before its thread
 * starts and uncounted as its last step.
 */
#include "player/engine/VlcReleaseWorker.hpp"

#include "platform/MainContextPost.hpp"
#include "player/engine/VlcPlayerState.hpp"

#include <vlc/vlc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace aurelune {

// Outlives the worker: a job still running at exit keeps it.
struct VlcReleaseWorker::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t inFlight = 0;
};

namespace {

// Stopped and Ended both map to Ended, so either finishes the wait. Passing no pause request keeps
// the answer on the engine's own state: a paused player still counts as running.
bool halted(libvlc_state_t state) {
    auto s = vlcPlayerState(state, false, std::nullopt);
    return s == PlayerState::Ended || s == PlayerState::Failed || s == PlayerState::Idle;
}

void stopAndWait(libvlc_media_player_t* player, double timeoutSeconds, double pollSeconds) {
    using Clock = std::chrono::steady_clock;
    libvlc_media_player_stop(player);
    if (halted(libvlc_media_player_get_state(player))) {
        return;
    }
    // The deadline is set after the stop call has returned, so the time-out limits only the
    // polling below.
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    const auto poll = std::chrono::duration<double>(pollSeconds);
    while (libvlc_media_player_get_state(player) != libvlc_Error) {
        if (deadline <= Clock::now()) {
            // The caller releases the player after a time-out too.
            return;
        }
        std::this_thread::sleep_for(poll);
        if (halted(libvlc_media_player_get_state(player))) {
            return;
        }
    }
}

} // namespace

VlcReleaseWorker::VlcReleaseWorker(double stopTimeoutSeconds, double pollSeconds)
    : m_shared(std::make_shared<Shared>()), m_stopTimeout(stopTimeoutSeconds), m_poll(pollSeconds) {}

VlcReleaseWorker::~VlcReleaseWorker() = default;

void VlcReleaseWorker::stopAndRelease(libvlc_media_player_t* player,
                                      std::shared_ptr<void> mainThreadRefs) {
    if (!player) {
        return;
    }
    {
        // Counting before the thread exists means a waitForIdle called right after this method
        // cannot miss the job.
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->inFlight;
    }
    // The thread captures copies and a share of the state, not `this`, because it may outlive the
    // worker.
    std::thread([shared = m_shared, player, refs = std::move(mainThreadRefs),
                 timeout = m_stopTimeout, poll = m_poll]() mutable {
        stopAndWait(player, timeout, poll);
        libvlc_media_player_release(player);
        if (refs) {
            // Moved rather than copied, so this thread keeps no reference whose end could destroy
            // the objects off the main context.
            postToMainContext([refs = std::move(refs)]() mutable { refs.reset(); });
        }
        std::lock_guard lock(shared->mutex);
        // Zero means each counted job has released its player; the posted drop of its references
        // may still be pending.
        --shared->inFlight;
        shared->idle.notify_all();
    }).detach();
}

bool VlcReleaseWorker::waitForIdle(double seconds) {
    std::unique_lock lock(m_shared->mutex);
    // The count is tested before sleeping, so an idle worker returns true at once, even for zero
    // seconds.
    return m_shared->idle.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [this] { return m_shared->inFlight == 0; });
}

std::size_t VlcReleaseWorker::jobsInFlight() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->inFlight;
}

} // namespace aurelune
