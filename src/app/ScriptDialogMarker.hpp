#pragma once
// The facts a confirm or prompt text carries from the web process about the
// frame that raised it, read and removed before anything is shown.

#include "app/ScriptMessage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace aurelune {

struct ScriptDialogMarker {
    bool mainFrame = false;
    std::string protocol;
    std::string host;
    // 0 when the origin has no explicit port.
    int port = 0;
    // The page's own text, the marker removed.
    std::string text;

    // Nothing when the message does not begin with a well-formed marker
    // holding `secretHex` (compared in constant time), or the secret is empty.
    static std::optional<ScriptDialogMarker> strip(std::string_view message,
                                                   std::string_view secretHex);

    // The sender facts in the form the page bridge judges them.
    ScriptMessage sender() const;
};

} // namespace aurelune
