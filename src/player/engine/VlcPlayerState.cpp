/*
 * Maps an engine state number, the remembered error and the last pause request to one app state,
 * in a single switch that keeps nothing between calls.
 */
#include "player/engine/VlcPlayerState.hpp"

namespace aurelune {

PlayerState vlcPlayerState(int engineState, bool errorSeen, std::optional<bool> requestedPause) {
    switch (static_cast<VlcEngineState>(engineState)) {
    case VlcEngineState::NothingSpecial:
        return PlayerState::Idle;
    case VlcEngineState::Opening:
    case VlcEngineState::Buffering:
        // An empty request does not equal true, so only an explicit pause hides the loading state.
        if (requestedPause == true) {
            return PlayerState::Paused;
        }
        return engineState == static_cast<int>(VlcEngineState::Opening) ? PlayerState::Opening
                                                                         : PlayerState::Buffering;
    case VlcEngineState::Playing:
    case VlcEngineState::Paused:
        // Here the request wins both ways: engine state Paused with a request of false already
        // reads as Playing.
        if (requestedPause.has_value()) {
            return *requestedPause ? PlayerState::Paused : PlayerState::Playing;
        }
        return engineState == static_cast<int>(VlcEngineState::Paused) ? PlayerState::Paused
                                                                        : PlayerState::Playing;
    case VlcEngineState::Stopped:
    case VlcEngineState::Ended:
        // A stop request and the end of the media read alike; after an
        // error report either means the media failed.
        return errorSeen ? PlayerState::Failed : PlayerState::Ended;
    case VlcEngineState::Error:
        return PlayerState::Failed;
    }
    // Numbers outside 0 to 7 match no case and end here.
    return PlayerState::Idle;
}

} // namespace aurelune
