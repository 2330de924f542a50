#pragma once
// One published summary of how playback goes, as the diagnostics panel
// shows it. A value: the diagnostics replace it whole at every measurement.

#include <cstdint>
#include <optional>
#include <string>

namespace aurelune {

struct PlaybackDiagnosticSnapshot {
    std::string status = "Ouverture…";
    // Megabits (10^6 bits) per second received by the player.
    std::optional<double> receivedMbps;
    // The stream gives no usable receive counter; stays so until the next attach.
    bool receivedUnavailable = false;
    std::optional<std::string> resolution;  // "W × H"
    std::int64_t interruptions = 0;
    double interruptionSeconds = 0;
    // Including earlier players of the same item.
    std::optional<std::uint64_t> lostPictures;
    std::optional<std::uint64_t> latePictures;
    // A local file or a download: no rate is measured.
    bool local = false;

    bool operator==(const PlaybackDiagnosticSnapshot&) const = default;
};

} // namespace aurelune
