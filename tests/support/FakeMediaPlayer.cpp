/*
 * Requests are recorded and change the reported readings directly, with no playback or thread
 * behind them. The factory keeps the players it made and those given back, so tests can inspect
 * both.
 */
#include "support/FakeMediaPlayer.hpp"

#include <algorithm>
#include <utility>

namespace aurelune::testing {

void FakeMediaPlayer::showPictures(std::uint64_t pictures, std::int64_t timeMs) {
    videoOutput = true;
    playing = true;
    currentState = PlayerState::Playing;
    stats.displayedPictures = pictures;
    time = timeMs;
}

bool FakeMediaPlayer::setMedia(const std::string& media, const std::vector<std::string>& opts) {
    ++setMediaCalls;
    // A refusal is still counted, but leaves the earlier address and options in place.
    if (!acceptMedia) {
        return false;
    }
    address = media;
    options = opts;
    return true;
}

void FakeMediaPlayer::play() {
    ++playCalls;
    // currentState is left alone: a new player reports Opening until the test or a pause request
    // changes it.
    playing = true;
}

void FakeMediaPlayer::setPause(bool paused) {
    pauseRequests.push_back(paused);
    if (deferPause) {
        // A newer request replaces the waiting one, though pauseRequests keeps both.
        pendingPause = paused;
        return;
    }
    playing = !paused;
    currentState = paused ? PlayerState::Paused : PlayerState::Playing;
}

void FakeMediaPlayer::applyPendingPause() {
    // The exchange empties the request, so a second call changes nothing.
    if (auto paused = std::exchange(pendingPause, std::nullopt)) {
        playing = !*paused;
        currentState = *paused ? PlayerState::Paused : PlayerState::Playing;
    }
}

void FakeMediaPlayer::stopAsync() {
    ++stopCalls;
    playing = false;
    currentState = PlayerState::Stopped;
}

void FakeMediaPlayer::setTimeMs(std::int64_t ms) {
    seeks.push_back(ms);
    time = ms;
}

std::shared_ptr<MediaPlayer> FakeMediaPlayerFactory::create() {
    auto player = std::make_shared<FakeMediaPlayer>();
    // Copied at creation; changing the factory's flag later affects only players made afterwards.
    player->acceptMedia = acceptMedia;
    created.push_back(player);
    return player;
}

void FakeMediaPlayerFactory::releaseInBackground(std::shared_ptr<MediaPlayer> player) {
    // Holding the player keeps its address from being reused, which wasReleased relies on when
    // comparing pointers.
    released.push_back(std::move(player));
}

bool FakeMediaPlayerFactory::wasReleased(const MediaPlayer* player) const {
    return std::any_of(released.begin(), released.end(),
                       [player](const auto& p) { return p.get() == player; });
}

} // namespace aurelune::testing
