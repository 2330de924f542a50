#pragma once
// The whole application against the stand-in backend, for tests of what its
// main web view lets pages do: addresses handed to the browser are recorded,
// the outside hosts are the test's own, and the test's body runs once the
// library page has loaded, on the running main loop.

#include "DrivenRun.hpp"
#include "TestApp.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune::testing {

inline const NavigationHosts kTestHosts{
    "video.test",          "vid.test",           "video-embed.test",
    "accounts.signin.test", "consent.signin.test", "https://site.test",
    {"apps.store.test", "play.store.test", "www.vendor.test"}};

// One script evaluation in the main frame; its expression's value arrives as
// JSON, or stays empty on an exception.
struct Evaluation {
    bool done = false;
    std::optional<json::Value> value;
};

inline std::shared_ptr<Evaluation> startEvaluation(WebKitWebView* web,
                                                   const std::string& expression) {
    auto evaluation = std::make_shared<Evaluation>();
    std::string script = "JSON.stringify(" + expression + ")";
    webkit_web_view_evaluate_javascript(
        web, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Evaluation>> target(
                static_cast<std::shared_ptr<Evaluation>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, nullptr);
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                (*target)->value = json::parse(text);
                g_free(text);
            } else if (value && jsc_value_is_undefined(value)) {
                (*target)->value = json::Value();
            }
            g_clear_object(&value);
            (*target)->done = true;
        },
        new std::shared_ptr<Evaluation>(evaluation));
    return evaluation;
}

inline std::optional<json::Value> evaluate(WebKitWebView* web, const std::string& expression,
                                           double timeoutSeconds = 10) {
    auto evaluation = startEvaluation(web, expression);
    runUntil([&] { return evaluation->done; }, timeoutSeconds);
    return evaluation->value;
}

inline bool waitForJson(WebKitWebView* web, const std::string& expression,
                        const json::Value& expected, double timeoutSeconds = 15) {
    return runUntil(
        [&] {
            auto value = evaluate(web, expression);
            return value && *value == expected;
        },
        timeoutSeconds);
}

inline std::string currentUri(WebKitWebView* web) {
    const char* uri = webkit_web_view_get_uri(web);
    return uri ? uri : "";
}

class WebViewPolicyRun {
public:
    WebViewPolicyRun() { useDataFolder(m_data); }

    // Addresses the app handed to the browser, in order.
    std::vector<std::string> opened;

    // Runs the app; `body` runs once the library page has loaded.
    void run(const std::function<void(MacDelegate&)>& body) {
        MacDelegate::Options options;
        options.arguments = {"aurelune"};
        options.bundle = Bundle(AURELUNE_BUNDLE_DIR);
        options.navigationHosts = kTestHosts;
        options.openInBrowser = [this](const std::string& url) { opened.push_back(url); };
        auto app = AureluneMacApp::create(options);
        bool ran = false;
        runWithWindow(
            *app,
            [&](MacDelegate& delegate) {
                if (delegate.startupOverlay()) {
                    return true;
                }
                ran = true;
                body(delegate);
                return false;
            },
            50, 110);
        EXPECT_TRUE(ran) << "the library page never loaded";
    }

    // Loads an address in the main frame and waits until it has loaded.
    static bool load(MacDelegate& delegate, const std::string& url) {
        return loadPage(delegate.web(), url);
    }

private:
    TempDir m_data;
};

} // namespace aurelune::testing
