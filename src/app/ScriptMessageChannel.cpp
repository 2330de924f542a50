/*
 * Prepares a web context once with the extension folder and a fresh dialog secret, then relays
 * decoded user messages from one view as a signal. The secret travels to the web processes as
 * initialization data and stays attached to the context, where dialogSecret() finds it again. Each
 * channel holds a reference to its view for as long as its handler is connected.
 */
#include "app/ScriptMessageChannel.hpp"

#include "webextension/ScriptMessageWire.hpp"

#include <array>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace aurelune {

namespace {
constexpr const char* kPreparedKey = "aurelune-script-messages-prepared";
constexpr const char* kSecretKey = "aurelune-dialog-secret";

// 16 random bytes as hex; empty when the system has no randomness to give,
// and then no dialog passes.
std::string newDialogSecret() {
    std::array<unsigned char, wire::kDialogSecretHexLength / 2> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        // High half first, so the byte 0xA7 becomes "a7" and the text is twice as long as the
        // array.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    // Wipes the raw bytes in a way the compiler may not drop as a useless write.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return hex;
}
} // namespace

std::filesystem::path ScriptMessageChannel::extensionsDirectory(const Bundle& bundle) {
    return bundle.contents() / "Frameworks" / "WebExtensions";
}

void ScriptMessageChannel::prepareContext(WebKitWebContext* context,
                                          const std::filesystem::path& extensionsDirectory) {
    if (g_object_get_data(G_OBJECT(context), kPreparedKey)) {
        return;
    }
    g_object_set_data(G_OBJECT(context), kPreparedKey, GINT_TO_POINTER(1));
    // The sandbox mount and the extension setting get the same absolute path, so neither depends
    // on a working directory.
    auto directory = std::filesystem::absolute(extensionsDirectory);
    // The web process runs in a sandbox that sees only system folders; the
    // bundle's extension folder must be mounted into it, read-only.
    webkit_web_context_add_path_to_sandbox(context, directory.c_str(), TRUE);
    webkit_web_context_set_web_process_extensions_directory(context, directory.c_str());

    auto* secret = new std::string(newDialogSecret());
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new(wire::kExtensionDataType, secret->c_str()));
    // The context owns the string from here on and deletes it when the context goes away or the
    // key is replaced.
    g_object_set_data_full(G_OBJECT(context), kSecretKey, secret,
                           [](gpointer data) { delete static_cast<std::string*>(data); });
}

std::string ScriptMessageChannel::dialogSecret(WebKitWebContext* context) {
    auto* secret = static_cast<std::string*>(g_object_get_data(G_OBJECT(context), kSecretKey));
    return secret ? *secret : std::string();
}

ScriptMessageChannel::ScriptMessageChannel(WebKitWebView* view)
    : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))) {
    m_handler =
        g_signal_connect(m_view, "user-message-received", G_CALLBACK(userMessageReceivedCb), this);
}

ScriptMessageChannel::~ScriptMessageChannel() {
    // Disconnected while the view is still referenced, since the handler carries a raw pointer to
    // this channel.
    g_signal_handler_disconnect(m_view, m_handler);
    g_object_unref(m_view);
}

gboolean ScriptMessageChannel::userMessageReceivedCb(WebKitWebView*, WebKitUserMessage* message,
                                                     gpointer self) {
    const char* name = webkit_user_message_get_name(message);
    auto decoded =
        ScriptMessage::decode(name ? name : "", webkit_user_message_get_parameters(message));
    if (!decoded) {
        // Not ours, or malformed: leave it to other handlers.
        return FALSE;
    }
    // Receivers run before the handler returns; TRUE then tells WebKit that the message was
    // handled.
    static_cast<ScriptMessageChannel*>(self)->m_message.emit(*decoded);
    return TRUE;
}

} // namespace aurelune
