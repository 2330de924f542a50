#pragma once
// Which live source the model asks the backend for, and how many reconnects
// were made on it. The open reads it to build the live address; retry and
// channel changes reset it.

namespace aurelune {

struct LivePlaybackRecovery {
    int attempt = 0;     // reconnects on the current source: 0, 1 or 2
    int alternate = 0;   // alternate source asked for: 0 (normal), 1 or 2
    bool useHls = false; // ask for the HLS variant instead of the TS relay

    void reset() { *this = LivePlaybackRecovery{}; }
    void clearAttempts() { attempt = 0; }

    bool operator==(const LivePlaybackRecovery&) const = default;
};

} // namespace aurelune
