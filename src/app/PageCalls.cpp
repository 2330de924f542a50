/*
 * Builds the calls into the page as plain values and later hands them to WebKit. The named
 * builders fill a PageCall, and run chooses the WebKit function by its kind. For a function call,
 * functionBody and argumentsVariant must stay in step: one sends each argument as JSON text under
 * its name, the other puts a line before the script that decodes the same name.
 */
#include "app/PageCalls.hpp"

namespace aurelune {

namespace {

PageCall functionCall(std::string body, json::Value arguments) {
    PageCall call;
    call.kind = PageCall::Kind::CallFunction;
    call.script = std::move(body);
    call.arguments = std::move(arguments);
    return call;
}

// ASCII-only JSON text: every other character is escaped, so nothing of the
// value can be read differently by the page's parser.
std::string asciiJson(const json::Value& value) {
    return value.dump(-1, ' ', true, json::Value::error_handler_t::replace);
}

} // namespace

PageCall PageCalls::playbackSettings(const json::Value& settings) {
    return functionCall("window.nativePlaybackSettings(settings)", {{"settings", settings}});
}

PageCall PageCalls::updateSettings(bool enabled) {
    return functionCall("window.nativeUpdateSettings(enabled)", {{"enabled", enabled}});
}

PageCall PageCalls::voiceUpdate(const std::string& text, const std::string& status, bool listening,
                                bool preparing) {
    return functionCall(
        "window.nativeVoiceUpdate(text, status, listening, preparing)",
        {{"text", text}, {"status", status}, {"listening", listening}, {"preparing", preparing}});
}

PageCall PageCalls::seriesPlaybackClosed(const json::Value& context) {
    // The page's function is awaited inside the asynchronous body, so the call ends only when its
    // promise settles.
    return functionCall("await window.nativeSeriesPlaybackClosed(context)", {{"context", context}});
}

PageCall PageCalls::refreshLibrary() {
    PageCall call;
    call.kind = PageCall::Kind::Evaluate;
    call.script = std::string(refreshLibraryScript);
    return call;
}

std::string PageCalls::functionBody(const PageCall& call) {
    std::string body;
    // The names are this file's own identifiers, never page or user text.
    for (const auto& [name, value] : call.arguments.items()) {
        // For updateSettings(true) the body becomes "enabled = JSON.parse(enabled);", a line
        // break, then the script; the parameter arrives as the text "true" and is a Boolean by the
        // time the script runs.
        body += name + " = JSON.parse(" + name + ");\n";
    }
    return body + call.script;
}

GVariant* PageCalls::argumentsVariant(const PageCall& call) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : call.arguments.items()) {
        // g_variant_new_string copies its text, so the temporary JSON string may end with this
        // statement.
        g_variant_builder_add(&builder, "{sv}", name.c_str(),
                              g_variant_new_string(asciiJson(value).c_str()));
    }
    return g_variant_builder_end(&builder);
}

void PageCalls::run(WebKitWebView* view, const PageCall& call) {
    if (!view) {
        return;
    }
    switch (call.kind) {
    case PageCall::Kind::Evaluate:
        // The length -1 means the script is null-terminated. Without a callback, the result and
        // any script error are discarded.
        webkit_web_view_evaluate_javascript(view, call.script.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        break;
    case PageCall::Kind::CallFunction:
        webkit_web_view_call_async_javascript_function(view, functionBody(call).c_str(), -1,
                                                       argumentsVariant(call), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr);
        break;
    }
}

} // namespace aurelune
