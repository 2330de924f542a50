/*
 * Splits a dialog text into the page's own words and the sender facts put in front of them. The
 * layout is begin mark, secret, frame flag, origin, end mark, text; strip() checks it from left to
 * right and gives nothing at the first mismatch. sender() then repackages the facts, leaving the
 * message body at its default.
 */
#include "app/ScriptDialogMarker.hpp"

#include "webextension/ScriptMessageWire.hpp"

#include <glib.h>
#include <openssl/crypto.h>

namespace aurelune {

std::optional<ScriptDialogMarker> ScriptDialogMarker::strip(std::string_view message,
                                                            std::string_view secretHex) {
    if (secretHex.size() != wire::kDialogSecretHexLength ||
        !message.starts_with(wire::kDialogMarkerBegin)) {
        return std::nullopt;
    }
    std::string_view rest = message.substr(wire::kDialogMarkerBegin.size());
    auto end = rest.find(wire::kDialogMarkerEnd);
    // Secret, space, frame flag, space.
    constexpr std::size_t kFixed = wire::kDialogSecretHexLength + 3;
    // Also keeps the fixed-width cuts below inside the marker and stops end - kFixed from wrapping
    // around when the end mark comes too early.
    if (end == std::string_view::npos || end < kFixed) {
        return std::nullopt;
    }
    std::string_view secret = rest.substr(0, wire::kDialogSecretHexLength);
    // Both sides have the same length here, as checked at the top.
    if (CRYPTO_memcmp(secret.data(), secretHex.data(), secretHex.size()) != 0) {
        return std::nullopt;
    }
    std::string_view facts = rest.substr(wire::kDialogSecretHexLength, 3);
    if (facts != " 1 " && facts != " 0 ") {
        return std::nullopt;
    }
    ScriptDialogMarker marker;
    marker.mainFrame = facts[1] == '1';
    marker.text = std::string(rest.substr(end + 1));

    // An opaque origin ("null") has no host and matches nothing.
    std::string origin(rest.substr(kFixed, end - kFixed));
    if (GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        marker.protocol = g_uri_get_scheme(uri);
        if (const char* host = g_uri_get_host(uri)) {
            marker.host = host;
        }
        // GLib gives -1 for a missing port, which becomes 0.
        int port = g_uri_get_port(uri);
        marker.port = port > 0 ? port : 0;
        g_uri_unref(uri);
    }
    return marker;
}

ScriptMessage ScriptDialogMarker::sender() const {
    ScriptMessage message;
    message.mainFrame = mainFrame;
    message.protocol = protocol;
    message.host = host;
    message.port = port;
    return message;
}

} // namespace aurelune
