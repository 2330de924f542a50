#pragma once
// The diagnostics panel's texts: seven labelled values made from a snapshot
// and three fixed captions, in French with decimal commas.

#include "player/model/PlaybackDiagnosticSnapshot.hpp"

#include <array>
#include <string>
#include <vector>

namespace aurelune {

struct PlaybackDiagnosticRow {
    std::string label;
    std::string value;

    bool operator==(const PlaybackDiagnosticRow&) const = default;
};

std::vector<PlaybackDiagnosticRow> panelRows(const PlaybackDiagnosticSnapshot& snapshot);

extern const std::array<const char*, 3> kPanelCaptions;

// `value` with `decimals` digits after a decimal comma, whatever the
// process's numeric locale (GTK sets LC_NUMERIC from the session).
std::string decimalCommaText(double value, int decimals);

} // namespace aurelune
