#pragma once
// The receiving end of the pages' "aureluneNative" messages. WebKitGTK's own
// script message handlers are told neither the sending frame nor its origin,
// so the application's web-process extension defines the handler in every
// frame and forwards each body with those facts; this class turns the
// extension's user messages into ScriptMessage values for one web view.

#include "app/ScriptMessage.hpp"
#include "platform/Bundle.hpp"

#include <filesystem>
#include <sigc++/sigc++.h>
#include <string>
#include <webkit/webkit.h>

namespace aurelune {

class ScriptMessageChannel {
public:
    // Where the bundle keeps the web-process extension.
    static std::filesystem::path extensionsDirectory(const Bundle& bundle);

    // Points the context's web processes at the extension and gives them the
    // context's dialog secret, made here once. It must run before the context
    // starts its first web process (before the first web view of the context
    // loads anything); later calls for the same context do nothing.
    static void prepareContext(WebKitWebContext* context,
                               const std::filesystem::path& extensionsDirectory);

    // The secret (hex) that marks the context's confirm and prompt texts as
    // the extension's; empty for a context that was not prepared.
    static std::string dialogSecret(WebKitWebContext* context);

    explicit ScriptMessageChannel(WebKitWebView* view);
    ~ScriptMessageChannel();
    ScriptMessageChannel(const ScriptMessageChannel&) = delete;
    ScriptMessageChannel& operator=(const ScriptMessageChannel&) = delete;

    // Every message of the view's pages, from any frame: the receiver decides
    // which senders it accepts.
    sigc::signal<void(const ScriptMessage&)>& signalMessage() { return m_message; }

private:
    static gboolean userMessageReceivedCb(WebKitWebView* view, WebKitUserMessage* message,
                                          gpointer self);

    WebKitWebView* m_view;
    gulong m_handler = 0;
    sigc::signal<void(const ScriptMessage&)> m_message;
};

} // namespace aurelune
