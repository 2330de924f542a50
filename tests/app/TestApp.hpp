#pragma once
// The whole application as its tests make it: the build's bundle, with its
// data in a folder of the test's, and small helpers that ask the running
// app's page and backend.

#include "app/AureluneMacApp.hpp"
#include "platform/Json.hpp"
#include "support/HttpExchange.hpp"
#include "support/MainLoop.hpp"
#include "support/TempDir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace aurelune::testing {

// Points the app's data at `data`, with the stand-in's test switches on (its
// request log among them) and the media made for other tests shared.
inline void useDataFolder(const TempDir& data) {
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::filesystem::create_directories(data / "Aurelune");
    json::Value config = {{"testSwitches", true}};
    if (const char* cache = std::getenv("AURELUNE_MEDIA_CACHE")) {
        config["mediaCache"] = cache;
    }
    std::ofstream(data / "Aurelune/provider-config.json") << config.dump();
}

// The app of the build's bundle on `data`, playing without a sound device.
inline Glib::RefPtr<AureluneMacApp> makeApp(const TempDir& data) {
    useDataFolder(data);
    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(AURELUNE_BUNDLE_DIR);
    options.engineArguments = {"--aout=dummy", "--avcodec-hw=none"};
    return AureluneMacApp::create(options);
}

// Runs a script in the page without waiting for it.
inline void runScript(WebKitWebView* web, const std::string& script) {
    webkit_web_view_evaluate_javascript(web, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// Loads an address in the main frame and waits until it is shown and loaded.
inline bool loadPage(WebKitWebView* web, const std::string& uri) {
    webkit_web_view_load_uri(web, uri.c_str());
    return runUntil(
        [&] {
            const char* shown = webkit_web_view_get_uri(web);
            return shown && uri == shown && !webkit_web_view_is_loading(web);
        },
        30);
}

// Evaluates an expression that gives JSON text without waiting for it; the
// answer lands in `out` (null when it is not JSON text). `out` must outlive
// the evaluation.
inline void evaluateJson(WebKitWebView* web, const char* expression,
                         std::optional<json::Value>& out) {
    webkit_web_view_evaluate_javascript(
        web, expression, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* target = static_cast<std::optional<json::Value>*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, nullptr);
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                *target = json::parse(text).value_or(json::Value());
                g_free(text);
            } else {
                *target = json::Value();
            }
            g_clear_object(&value);
        },
        &out);
}

// A stand-in backend's request log, fetched by `http`; an empty array when
// it does not answer with one.
inline json::Value requestLog(HttpClient& http, const std::string& origin) {
    HttpRequest request;
    request.url = origin + "/api/test/requests";
    auto answer = sendAndWait(http, std::move(request), 10);
    auto log = answer && answer->answered() ? json::parse(answer->body) : std::nullopt;
    return log && log->is_array() ? *log : json::Value::array();
}

// The app's own backend's log, fetched by the app's own HTTP client.
inline json::Value requestLog(MacDelegate& delegate) {
    return requestLog(delegate.http(), delegate.origin());
}

} // namespace aurelune::testing
