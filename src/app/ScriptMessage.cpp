/*
 * Checks a user message's name, parameter type, JSON body and port range before it builds a
 * ScriptMessage, so a caller gets a complete value or nothing.
 */
#include "app/ScriptMessage.hpp"

namespace aurelune {

std::optional<ScriptMessage> ScriptMessage::decode(std::string_view name, GVariant* parameters) {
    if (name != userMessageName || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(userMessageType))) {
        return std::nullopt;
    }
    gboolean mainFrame = FALSE;
    const char* protocol = nullptr;
    const char* host = nullptr;
    gint32 port = 0;
    const char* body = nullptr;
    // The "&s" parts borrow their text from the variant; the assignments below copy it into the
    // message's own strings.
    g_variant_get(parameters, "(b&s&si&s)", &mainFrame, &protocol, &host, &port, &body);
    auto parsed = json::parse(body);
    if (!parsed || port < 0 || port > 65535) {
        return std::nullopt;
    }
    ScriptMessage message;
    message.mainFrame = mainFrame;
    message.protocol = protocol;
    message.host = host;
    message.port = port;
    message.body = std::move(*parsed);
    return message;
}

} // namespace aurelune
