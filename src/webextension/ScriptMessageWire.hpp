#pragma once
// What the web process extension and the application tell each other,
// shared by both sides so they cannot drift apart.

#include <string>
#include <string_view>

namespace aurelune::wire {

// For each page message: one user message of this name, with (main frame,
// protocol, host, port, body as JSON text).
inline constexpr const char* kScriptMessageName = "aurelune-script-message";
inline constexpr const char* kScriptMessageType = "(bssis)";

// The extension's initialisation data: the launch's dialog secret as hex.
inline constexpr const char* kExtensionDataType = "s";
inline constexpr std::size_t kDialogSecretHexLength = 32;

// Script dialogs carry no frame, so the extension prefixes every confirm and
// prompt text with a marker: begin, the secret, a space, "1" or "0" (main
// frame), a space, the frame's origin as the frame's own self.origin reads,
// end; then the page's text. Only the extension knows the secret.
inline constexpr std::string_view kDialogMarkerBegin = "\x1E" "aurelune-dialog ";
inline constexpr char kDialogMarkerEnd = '\x1F';

inline std::string dialogMarker(std::string_view secretHex, bool mainFrame,
                                std::string_view origin) {
    std::string marker(kDialogMarkerBegin);
    marker += secretHex;
    marker += mainFrame ? " 1 " : " 0 ";
    marker += origin;
    marker += kDialogMarkerEnd;
    return marker;
}

} // namespace aurelune::wire
