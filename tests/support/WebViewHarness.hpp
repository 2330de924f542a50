#pragma once
// A real WebKit web view in a window, for tests under Xvfb. Its context
// loads the bundle's web-process extension, as the application's does.
// Header-only: only test programs that link WebKit include it.

#include "app/ScriptMessageChannel.hpp"
#include "platform/Json.hpp"
#include "support/MainLoop.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace aurelune::testing {

class WebViewHarness {
public:
    explicit WebViewHarness(int width = 800, int height = 600) {
        gtk_init();
        // A context of its own, so that no web process of another test has
        // started before the extension folder is set.
        m_context = webkit_web_context_new();
        ScriptMessageChannel::prepareContext(
            m_context, ScriptMessageChannel::extensionsDirectory(Bundle(AURELUNE_BUNDLE_DIR)));
        m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, nullptr)));
        m_window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
        gtk_window_set_child(GTK_WINDOW(m_window), GTK_WIDGET(m_view));
        gtk_window_present(GTK_WINDOW(m_window));
        m_loadHandler = g_signal_connect(m_view, "load-changed", G_CALLBACK(loadChangedCb), this);
        m_failHandler = g_signal_connect(m_view, "load-failed", G_CALLBACK(loadFailedCb), this);
    }

    ~WebViewHarness() {
        g_signal_handler_disconnect(m_view, m_loadHandler);
        g_signal_handler_disconnect(m_view, m_failHandler);
        gtk_window_destroy(GTK_WINDOW(m_window));
        g_object_unref(m_view);
        g_object_unref(m_context);
    }

    WebViewHarness(const WebViewHarness&) = delete;
    WebViewHarness& operator=(const WebViewHarness&) = delete;

    WebKitWebView* view() const { return m_view; }

    // Loads the address and waits until it has finished without failing.
    bool load(const std::string& uri, double timeoutSeconds = 30) {
        m_finished = false;
        m_failed = false;
        webkit_web_view_load_uri(m_view, uri.c_str());
        return runUntil([this] { return m_finished; }, timeoutSeconds) && !m_failed;
    }

    // Evaluates an expression in the main frame; its value must be JSON text
    // (wrap it in JSON.stringify). Nothing on an exception or a time-out.
    std::optional<json::Value> evaluateJson(const std::string& expression,
                                            double timeoutSeconds = 10) {
        return evaluateJsonIn(m_view, expression, timeoutSeconds);
    }

    // The same in any web view, the application's own included.
    static std::optional<json::Value> evaluateJsonIn(WebKitWebView* view,
                                                     const std::string& expression,
                                                     double timeoutSeconds = 10) {
        auto result = std::make_shared<Result>();
        webkit_web_view_evaluate_javascript(view, expression.c_str(), -1, nullptr, nullptr,
                                            nullptr, evaluatedCb,
                                            new std::shared_ptr<Result>(result));
        if (!runUntil([&] { return result->done; }, timeoutSeconds) || !result->text) {
            return std::nullopt;
        }
        return json::parse(*result->text);
    }

    // Runs the loop until the expression gives JSON equal to `expected`.
    bool waitForJson(const std::string& expression, const json::Value& expected,
                     double timeoutSeconds = 10) {
        return runUntil(
            [&] {
                auto value = evaluateJson(expression, timeoutSeconds);
                return value && *value == expected;
            },
            timeoutSeconds);
    }

private:
    struct Result {
        bool done = false;
        std::optional<std::string> text;
    };

    static void evaluatedCb(GObject* source, GAsyncResult* async, gpointer data) {
        std::unique_ptr<std::shared_ptr<Result>> result(
            static_cast<std::shared_ptr<Result>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (value && jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            (*result)->text = text;
            g_free(text);
        }
        g_clear_object(&value);
        g_clear_error(&error);
        (*result)->done = true;
    }

    static void loadChangedCb(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) {
            static_cast<WebViewHarness*>(self)->m_finished = true;
        }
    }

    static gboolean loadFailedCb(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer self) {
        static_cast<WebViewHarness*>(self)->m_failed = true;
        return FALSE;
    }

    WebKitWebContext* m_context = nullptr;
    WebKitWebView* m_view = nullptr;
    GtkWidget* m_window = nullptr;
    gulong m_loadHandler = 0;
    gulong m_failHandler = 0;
    bool m_finished = false;
    bool m_failed = false;
};

} // namespace aurelune::testing
