#pragma once
// Makes libVLC players on the app's one engine instance and disposes of them
// in the background. Destroying the factory waits a few seconds at most for
// the stops and releases in flight, so the engine is not torn down under them.

#include "player/engine/MediaPlayer.hpp"

#include <memory>

namespace aurelune {

class VlcInstance;
class VlcReleaseWorker;

class VlcMediaPlayerFactory final : public MediaPlayerFactory {
public:
    explicit VlcMediaPlayerFactory(std::shared_ptr<VlcInstance> instance,
                                   double exitWaitSeconds = 3.0);
    ~VlcMediaPlayerFactory() override;

    std::shared_ptr<MediaPlayer> create() override;
    // Players of other kinds are left alone.
    void releaseInBackground(std::shared_ptr<MediaPlayer> player) override;

    // Waits up to `seconds` for the background stops and releases; true
    // when none is left.
    bool waitForReleases(double seconds);

private:
    std::shared_ptr<VlcInstance> m_instance;
    std::shared_ptr<VlcReleaseWorker> m_worker;
    double m_exitWait;
};

} // namespace aurelune
