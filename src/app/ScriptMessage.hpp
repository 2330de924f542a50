#pragma once
// One message that a page posted to "aureluneNative", as the web process saw
// it: which frame sent it, the origin of that frame's document, and the body
// parsed as JSON. Decoded once where it enters the application.

#include "platform/Json.hpp"

#include <glib.h>
#include <optional>
#include "webextension/ScriptMessageWire.hpp"

#include <string>
#include <string_view>

namespace aurelune {

struct ScriptMessage {
    // The name and parameter type of the web process's user message.
    static constexpr std::string_view userMessageName = wire::kScriptMessageName;
    static constexpr const char* userMessageType = wire::kScriptMessageType;

    bool mainFrame = false;
    std::string protocol;
    std::string host;
    // 0 when the origin has no explicit port.
    int port = 0;
    json::Value body;

    // A user message from the web process, or nullopt when its name or
    // parameters are not ours or its body is not JSON.
    static std::optional<ScriptMessage> decode(std::string_view name, GVariant* parameters);

    bool operator==(const ScriptMessage&) const = default;
};

} // namespace aurelune
