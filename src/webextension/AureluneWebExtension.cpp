// Loaded by WebKit into every web process. It gives each frame its own
// window.webkit.messageHandlers.aureluneNative.postMessage(body) and forwards
// the body, serialised in the page, together with facts only the web process
// knows for sure: whether the calling frame is the main frame, and the origin
// of the document it shows. The application trusts those facts, never the
// page's word about itself.

#include "ScriptMessageWire.hpp"

#include <string>
#include <webkit/webkit-web-process-extension.h>

namespace {

using aurelune::wire::kScriptMessageName;
using aurelune::wire::kScriptMessageType;
constexpr const char* kGenerationKey = "aurelune-document-generation";

// What one frame's postMessage needs when it is called. The frame and page
// may be gone by then; the generation tells whether the frame still shows
// the document the function was made for.
struct Sender {
    GWeakRef frame;
    GWeakRef page;
    guint generation;
};

void senderFree(gpointer data) {
    auto* sender = static_cast<Sender*>(data);
    g_weak_ref_clear(&sender->frame);
    g_weak_ref_clear(&sender->page);
    delete sender;
}

struct Origin {
    std::string protocol;
    std::string host;
    int port = 0;
};

Origin originOf(const char* uri) {
    Origin origin;
    if (!uri) {
        return origin;
    }
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) {
        return origin;
    }
    if (const char* scheme = g_uri_get_scheme(parsed)) {
        origin.protocol = scheme;
    }
    if (const char* host = g_uri_get_host(parsed)) {
        origin.host = host;
    }
    // No explicit port reads as 0, like an origin without one.
    int port = g_uri_get_port(parsed);
    origin.port = port > 0 ? port : 0;
    g_uri_unref(parsed);
    return origin;
}

// Called from the page with the body already turned into JSON text.
void sendCb(JSCValue* text, gpointer data) {
    auto* sender = static_cast<Sender*>(data);
    if (!jsc_value_is_string(text)) {
        return;
    }
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&sender->frame));
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page));
    bool current =
        frame && page &&
        GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(frame), kGenerationKey)) == sender->generation;
    if (current) {
        // Read at call time: the frame's address may have changed since its
        // window was made (same-document navigation keeps the origin).
        Origin origin = originOf(webkit_frame_get_uri(frame));
        char* body = jsc_value_to_string(text);
        GVariant* parameters =
            g_variant_new(kScriptMessageType, webkit_frame_is_main_frame(frame) ? TRUE : FALSE,
                          origin.protocol.c_str(), origin.host.c_str(), origin.port, body);
        g_free(body);
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(kScriptMessageName, parameters), nullptr, nullptr, nullptr);
    }
    if (frame) {
        g_object_unref(frame);
    }
    if (page) {
        g_object_unref(page);
    }
}

// Runs in the frame's own context before any of the page's scripts. It keeps
// the original JSON.stringify, so a page that replaces it later cannot change
// how bodies are serialised, and it hides the native sender in a closure.
constexpr const char* kInstallScript = R"JS(
(function (send) {
  'use strict';
  const stringify = JSON.stringify;
  const postMessage = function postMessage(body) {
    const text = stringify(body);
    if (typeof text === 'string') {
      send(text);
    }
  };
  const handler = Object.freeze({ postMessage: postMessage });
  let namespace = window.webkit;
  if (typeof namespace !== 'object' || namespace === null) {
    namespace = {};
    Object.defineProperty(window, 'webkit', { value: namespace, enumerable: false });
  }
  let handlers = namespace.messageHandlers;
  if (typeof handlers !== 'object' || handlers === null) {
    handlers = {};
    Object.defineProperty(namespace, 'messageHandlers', { value: handlers, enumerable: false });
  }
  Object.defineProperty(handlers, 'aureluneNative', { value: handler, enumerable: true });
})
)JS";

void windowObjectClearedCb(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
    // Each new document of the frame gets a new generation, so a function
    // kept by an earlier document can no longer speak for the frame.
    guint generation = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(frame), kGenerationKey)) + 1;
    g_object_set_data(G_OBJECT(frame), kGenerationKey, GUINT_TO_POINTER(generation));

    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* sender = new Sender;
    g_weak_ref_init(&sender->frame, frame);
    g_weak_ref_init(&sender->page, page);
    sender->generation = generation;
    JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(sendCb), sender,
                                            senderFree, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    JSCValue* install = jsc_context_evaluate(context, kInstallScript, -1);
    if (jsc_value_is_function(install)) {
        JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, send, G_TYPE_NONE);
        g_clear_object(&result);
    }
    // A failure leaves the frame without a bridge; the page must not see it.
    jsc_context_clear_exception(context);
    g_clear_object(&install);
    g_clear_object(&send);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize(WebKitWebProcessExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(windowObjectClearedCb), nullptr);
}
