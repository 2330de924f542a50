#pragma once
// What the web process extension sends the application for each page
// message: one user message of this name, with (main frame, protocol, host,
// port, body as JSON text). Shared by both sides so they cannot drift apart.

namespace aurelune::wire {

inline constexpr const char* kScriptMessageName = "aurelune-script-message";
inline constexpr const char* kScriptMessageType = "(bssis)";

} // namespace aurelune::wire
