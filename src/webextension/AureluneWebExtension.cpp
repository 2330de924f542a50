// Loaded by WebKit into every web process. It gives each frame its own
// window.webkit.messageHandlers.aureluneNative.postMessage(body) and forwards
// the body, serialised in the page, together with facts only the web process
// knows for sure: whether the calling frame is the main frame, and the origin
// of the document it shows. The application trusts those facts, never the
// page's word about itself. The frame's confirm and prompt carry the same
// facts to the application, in a marker only this extension can make.

#include "ScriptMessageWire.hpp"

#include <string>
#include <webkit/webkit-web-process-extension.h>

namespace {

using aurelune::wire::kScriptMessageName;
using aurelune::wire::kScriptMessageType;
constexpr const char* kGenerationKey = "aurelune-document-generation";

// Lives as long as the web process.
struct Extension {
    // A world of our own, where the page cannot replace what we read.
    WebKitScriptWorld* world = nullptr;
    // Never leaves this process but inside dialog markers.
    std::string dialogSecret;
};

// What one frame's postMessage, confirm and prompt need when called. The
// frame and page may be gone by then; the generation tells whether the frame
// still shows the document the functions were made for.
struct Sender {
    GWeakRef frame;
    GWeakRef page;
    guint generation;
    const Extension* extension;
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

// The frame's origin as its document has it now. Read in our own world: a
// frame's address is not its origin (about:blank and srcdoc inherit one, and
// after a response WebKit ignored it keeps the ignored address), and the
// page's own world may have replaced self.origin.
std::string serialisedOrigin(WebKitFrame* frame, WebKitScriptWorld* world) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
    std::string origin;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        origin = text;
        g_free(text);
    }
    jsc_context_clear_exception(context);
    g_clear_object(&value);
    g_object_unref(context);
    return origin;
}

// An opaque origin ("null") has no host.
Origin originOf(const std::string& serialised) {
    Origin origin;
    GUri* parsed = g_uri_parse(serialised.c_str(), G_URI_FLAGS_NONE, nullptr);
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

// The sender's frame and page while the frame still shows the document the
// sender was made for; both null otherwise. The caller unrefs them.
struct Current {
    WebKitFrame* frame = nullptr;
    WebKitWebPage* page = nullptr;

    explicit Current(Sender* sender)
        : frame(static_cast<WebKitFrame*>(g_weak_ref_get(&sender->frame))),
          page(static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page))) {
        bool current = frame && page &&
                       GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(frame), kGenerationKey)) ==
                           sender->generation;
        if (!current) {
            g_clear_object(&frame);
            g_clear_object(&page);
        }
    }
    ~Current() {
        g_clear_object(&frame);
        g_clear_object(&page);
    }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;
};

// Called from the page with the body already turned into JSON text.
void sendCb(JSCValue* text, gpointer data) {
    auto* sender = static_cast<Sender*>(data);
    if (!jsc_value_is_string(text)) {
        return;
    }
    Current current(sender);
    if (current.frame) {
        WebKitFrame* frame = current.frame;
        WebKitWebPage* page = current.page;
        // Read at call time: the frame's address may have changed since its
        // window was made (same-document navigation keeps the origin).
        Origin origin = originOf(serialisedOrigin(frame, sender->extension->world));
        char* body = jsc_value_to_string(text);
        GVariant* parameters =
            g_variant_new(kScriptMessageType, webkit_frame_is_main_frame(frame) ? TRUE : FALSE,
                          origin.protocol.c_str(), origin.host.c_str(), origin.port, body);
        g_free(body);
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(kScriptMessageName, parameters), nullptr, nullptr, nullptr);
    }
}

// Called by the frame's confirm and prompt with the page's text: the text
// behind a marker of the frame's facts, or null (no dialog) once the frame
// shows another document.
JSCValue* markCb(char* text, gpointer data) {
    auto* sender = static_cast<Sender*>(data);
    JSCContext* context = jsc_context_get_current();
    Current current(sender);
    if (!current.frame) {
        return jsc_value_new_null(context);
    }
    std::string marked = aurelune::wire::dialogMarker(
        sender->extension->dialogSecret, webkit_frame_is_main_frame(current.frame),
        serialisedOrigin(current.frame, sender->extension->world));
    marked += text ? text : "";
    return jsc_value_new_string(context, marked.c_str());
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

// Replaces the frame's confirm and prompt, for good, by functions that hand
// the saved originals the marked text. The marker is made natively and goes
// straight to the original: no page function sees it on the way.
constexpr const char* kDialogScript = R"JS(
(function (mark) {
  'use strict';
  const originalConfirm = window.confirm;
  const originalPrompt = window.prompt;
  const toText = String;
  const confirm = function confirm(message) {
    const marked = mark(message === undefined ? '' : toText(message));
    return marked === null ? false : originalConfirm(marked);
  };
  const prompt = function prompt(message, defaultText) {
    const text = message === undefined ? '' : toText(message);
    const value = defaultText === undefined ? '' : toText(defaultText);
    const marked = mark(text);
    return marked === null ? null : originalPrompt(marked, value);
  };
  for (const [name, value] of [['confirm', confirm], ['prompt', prompt]]) {
    Object.defineProperty(window, name,
      { value: value, writable: false, configurable: false, enumerable: true });
  }
})
)JS";

// Runs one installer in the frame's context with a native function; a
// failure leaves the frame without it, and the page must not see the error.
void install(JSCContext* context, const char* script, JSCValue* function) {
    JSCValue* installer = jsc_context_evaluate(context, script, -1);
    if (jsc_value_is_function(installer)) {
        JSCValue* result = jsc_value_function_call(installer, JSC_TYPE_VALUE, function, G_TYPE_NONE);
        g_clear_object(&result);
    }
    jsc_context_clear_exception(context);
    g_clear_object(&installer);
}

Sender* newSender(WebKitWebPage* page, WebKitFrame* frame, guint generation,
                  const Extension* extension) {
    auto* sender = new Sender;
    g_weak_ref_init(&sender->frame, frame);
    g_weak_ref_init(&sender->page, page);
    sender->generation = generation;
    sender->extension = extension;
    return sender;
}

void windowObjectClearedCb(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer data) {
    const auto* extension = static_cast<const Extension*>(data);
    // Each new document of the frame gets a new generation, so a function
    // kept by an earlier document can no longer speak for the frame.
    guint generation = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(frame), kGenerationKey)) + 1;
    g_object_set_data(G_OBJECT(frame), kGenerationKey, GUINT_TO_POINTER(generation));

    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* send =
        jsc_value_new_function(context, nullptr, G_CALLBACK(sendCb),
                               newSender(page, frame, generation, extension), senderFree,
                               G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    install(context, kInstallScript, send);
    JSCValue* mark =
        jsc_value_new_function(context, nullptr, G_CALLBACK(markCb),
                               newSender(page, frame, generation, extension), senderFree,
                               JSC_TYPE_VALUE, 1, G_TYPE_STRING);
    install(context, kDialogScript, mark);
    g_clear_object(&mark);
    g_clear_object(&send);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension*,
                                                       const GVariant* data) {
    auto* extension = new Extension;
    extension->world = webkit_script_world_new();
    auto* variant = const_cast<GVariant*>(data);
    if (variant && g_variant_is_of_type(variant, G_VARIANT_TYPE(aurelune::wire::kExtensionDataType))) {
        extension->dialogSecret = g_variant_get_string(variant, nullptr);
    }
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(windowObjectClearedCb), extension);
}
