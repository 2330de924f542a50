#pragma once
// Which live source the model asks the backend for, and how many reconnects
// were made on it. The open reads it to build the live address; retry and
// channel changes reset it; a failure moves it along the ladder of decide().

#include <cstdint>
#include <optional>

namespace aurelune {

struct LivePlaybackRecovery {
    int attempt = 0;     // reconnects on the current source: 0, 1 or 2
    int alternate = 0;   // alternate source asked for: 0 (normal), 1 or 2
    bool useHls = false; // ask for the HLS variant instead of the TS relay

    void reset() { *this = LivePlaybackRecovery{}; }
    void clearAttempts() { attempt = 0; }

    // Moves to the next source to try after a failure whose backend status
    // gave `http` (the upstream's answer, when known) and `policy` (refused
    // by rule). Returns whether to reopen; false leaves the state unchanged.
    // `livePlayed`: pictures were shown since the last channel change.
    bool decide(std::optional<std::int64_t> http, bool policy, bool livePlayed);

    bool operator==(const LivePlaybackRecovery&) const = default;

private:
    bool reconnect();
    bool nextAlternate();
};

} // namespace aurelune
