#pragma once
// The one place where the engine's player states become the app's state
// numbers (PlayerState). Kept free of libVLC types so that it reads as a table.

#include "player/engine/MediaPlayer.hpp"

#include <optional>

namespace aurelune {

// The engine's own numbers (libvlc_state_t in libVLC 3.0).
enum class VlcEngineState : int {
    NothingSpecial = 0,
    Opening = 1,
    Buffering = 2,
    Playing = 3,
    Paused = 4,
    Stopped = 5,
    Ended = 6,
    Error = 7,
};

// errorSeen: the engine reported an error for the current media (it ends a
// missing file or a refused connection as Ended, not Error).
// requestedPause: the pause state last asked for, if any; the engine applies
// it asynchronously, so while the media is still open it is the truth.
PlayerState vlcPlayerState(int engineState, bool errorSeen, std::optional<bool> requestedPause);

} // namespace aurelune
