#pragma once
// The number and length of playback interruptions: stalls after pictures
// were shown. Pauses and seeks are closed by the caller, never counted.

#include <cstdint>
#include <optional>

namespace aurelune {

struct PlaybackInterruptions {
    std::int64_t count = 0;
    // Pictures were shown since the last attach; this arms the counting.
    bool hasPlayed = false;
    // Uptime at which the open interruption began.
    std::optional<double> began;
    double completedSeconds = 0;

    // One reading: pictures showing without a pending buffer arm the count
    // and close an open interruption; a pending buffer after pictures opens
    // one (once); anything else closes it.
    void update(bool buffering, bool showing, double now);
    // Opens an interruption unless one is open, once pictures were shown.
    void open(double now);
    // Closes the open interruption, keeping hasPlayed.
    void closeOpen(double now);
    // Closes the open interruption and disarms the count until pictures show
    // again (a new player of the same item).
    void close(double now);
    double totalSeconds(double now) const;
};

} // namespace aurelune
