/*
 * Hands the same engine instance and release worker to each player it makes, so one wait on that
 * worker covers the background stops of them all.
 */
#include "player/engine/VlcMediaPlayerFactory.hpp"

#include "player/engine/VlcMediaPlayer.hpp"
#include "player/engine/VlcReleaseWorker.hpp"

namespace aurelune {

VlcMediaPlayerFactory::VlcMediaPlayerFactory(std::shared_ptr<VlcInstance> instance,
                                             double exitWaitSeconds)
    : m_instance(std::move(instance)),
      m_worker(std::make_shared<VlcReleaseWorker>()),
      m_exitWait(exitWaitSeconds) {}

VlcMediaPlayerFactory::~VlcMediaPlayerFactory() {
    // Members are destroyed only after this body, so the factory still holds the engine instance
    // throughout the wait.
    m_worker->waitForIdle(m_exitWait);
}

std::shared_ptr<MediaPlayer> VlcMediaPlayerFactory::create() {
    return std::make_shared<VlcMediaPlayer>(m_instance, m_worker);
}

void VlcMediaPlayerFactory::releaseInBackground(std::shared_ptr<MediaPlayer> player) {
    // The cast yields null for an empty pointer as well as for another kind of player.
    if (auto* vlc = dynamic_cast<VlcMediaPlayer*>(player.get())) {
        vlc->releaseInBackground();
    }
}

bool VlcMediaPlayerFactory::waitForReleases(double seconds) {
    return m_worker->waitForIdle(seconds);
}

} // namespace aurelune
