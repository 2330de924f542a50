#pragma once
// Stops and releases engine players off the main thread: the engine's stop is
// synchronous and takes seconds for some streams (HLS). Each job runs on a
// thread of its own, so one slow stream does not hold up the others.

#include <memory>

struct libvlc_media_player_t;

namespace aurelune {

class VlcReleaseWorker {
public:
    explicit VlcReleaseWorker(double stopTimeoutSeconds = 60.0, double pollSeconds = 0.05);
    ~VlcReleaseWorker();
    VlcReleaseWorker(const VlcReleaseWorker&) = delete;
    VlcReleaseWorker& operator=(const VlcReleaseWorker&) = delete;

    // Takes over one reference to `player`: asks it to stop, waits until it
    // has stopped, ended or failed (at most the stop time-out), releases the
    // reference, and then drops `mainThreadRefs` on the main context (what
    // the views shared with the player must die there).
    void stopAndRelease(libvlc_media_player_t* player, std::shared_ptr<void> mainThreadRefs = {});

    // Waits up to `seconds` for the jobs in flight; true when none is left.
    // Called at exit, before the engine instance goes.
    bool waitForIdle(double seconds);
    std::size_t jobsInFlight() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    double m_stopTimeout;
    double m_poll;
};

} // namespace aurelune
