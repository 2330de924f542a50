// Calls meant for the library page reach only the backend's own page: when a
// link has taken the main frame elsewhere, they are dropped.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "app/PageBridge.hpp"
#include "app/PageCalls.hpp"
#include "support/StandInBackend.hpp"
#include "support/WebViewHarness.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace aurelune {
namespace {

using testing::loadPage;
using testing::makeApp;
using testing::runFor;
using testing::runUntil;
using testing::WebViewHarness;

TEST(PageCallsTargetTest, OnlyTheBackendsOriginIsAPageForCalls) {
    const std::string origin = "http://127.0.0.1:8765";
    struct Row {
        const char* name;
        const char* uri;
        bool accepted;
    } rows[] = {
        {"the library page", "http://127.0.0.1:8765/#films", true},
        {"another path of the backend", "http://127.0.0.1:8765/reglages?x=1", true},
        {"another port", "http://127.0.0.1:8766/#films", false},
        {"no port", "http://127.0.0.1/#films", false},
        {"the host named localhost", "http://localhost:8765/#films", false},
        {"another host", "https://example.org/", false},
        {"another scheme, same host and port", "https://127.0.0.1:8765/", false},
        {"a file", "file:///tmp/page.html", false},
        {"nothing shown yet", "", false},
        {"about:blank", "about:blank", false},
        {"user information before the host", "http://127.0.0.1:8765@evil.test:8765/", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PageBridge::acceptsPage(row.uri, origin), row.accepted);
    }
}

// How often a backend was asked for its status, by its own request log.
int statusRequests(HttpClient& http, const std::string& origin) {
    int count = 0;
    for (const auto& entry : testing::requestLog(http, origin)) {
        count += json::stringAt(entry, "path") == "/api/status" ? 1 : 0;
    }
    return count;
}

json::Value received(WebKitWebView* web) {
    return WebViewHarness::evaluateJsonIn(web, "JSON.stringify(window.aureluneReceived)")
        .value_or(json::Value());
}

bool contains(const json::Value& calls, const json::Value& call) {
    return calls.is_array() && std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(PageCallsTargetTest, AnotherSitesPageInTheMainFrameReceivesNoCall) {
    testing::TempDir data;
    testing::StandInBackend other;
    auto app = makeApp(data);
    const json::Value context = {{"mediaId", "serie:3:14"},
                                 {"profile", "p1"},
                                 {"providerId", "prov"},
                                 {"accountScope", "scope"}};
    const json::Value seriesCall = {{"name", "nativeSeriesPlaybackClosed"},
                                    {"args", json::Value::array({context})}};
    std::string failure = "not run";
    int otherStatusBefore = -1;
    int otherStatusAfter = -1;
    json::Value foreignReceived, homeReceived;

    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            if (delegate.startupOverlay()) {
                return true;
            }
            auto* web = delegate.web();
            const std::string home = delegate.origin() + "/#films";
            // The view's navigation policy keeps the main frame on the
            // backend; held off here, as if a link had got through anyway.
            auto policy = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
            guint decide = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
            g_signal_handlers_block_matched(web, policy, decide, 0, nullptr, nullptr, &delegate);
            bool foreignShown = loadPage(web, other.origin() + "/#films");
            g_signal_handlers_unblock_matched(web, policy, decide, 0, nullptr, nullptr, &delegate);
            if (!foreignShown) {
                failure = "the other page did not load";
            } else {
                // The other page asks its own backend for the status as it loads.
                runFor(1.0);
                otherStatusBefore = statusRequests(delegate.http(), other.origin());
                delegate.callPage(PageCalls::refreshLibrary());
                delegate.callPage(PageCalls::seriesPlaybackClosed(context));
                runFor(1.5);
                otherStatusAfter = statusRequests(delegate.http(), other.origin());
                foreignReceived = received(web);

                if (!loadPage(web, home)) {
                    failure = "the library page did not load again";
                } else {
                    delegate.callPage(PageCalls::seriesPlaybackClosed(context));
                    runUntil([&] { return contains(received(web), seriesCall); }, 10);
                    homeReceived = received(web);
                    failure.clear();
                }
            }
            return false;
        },
        100, 90, [&] { failure = "timed out"; });

    ASSERT_EQ(failure, "");
    EXPECT_GT(otherStatusBefore, 0);
    EXPECT_EQ(otherStatusAfter, otherStatusBefore) << "the refresh ran in the other page";
    EXPECT_EQ(foreignReceived, json::Value::array()) << "the other page got the series context";
    EXPECT_TRUE(contains(homeReceived, seriesCall)) << homeReceived.dump();
}

} // namespace
} // namespace aurelune
