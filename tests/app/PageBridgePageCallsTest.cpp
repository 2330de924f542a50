// Calls into the stand-in backend's real library page: the page functions
// receive the values that were sent, whatever characters their strings hold.

#include "app/PageCalls.hpp"
#include "support/StandInBackend.hpp"
#include "support/WebViewHarness.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::StandInBackend;
using testing::WebViewHarness;

const std::string kTricky =
    "quote \" apostrophe ' backslash \\ newline \n return \r tab \t "
    "line-separator \u2028 paragraph-separator \u2029 </script> ${x} `tick` é 🎬";

class PageBridgePageCallsTest : public ::testing::Test {
protected:
    // What the page's functions were called with, as it keeps them.
    bool received(const json::Value& expected) {
        return web.waitForJson("JSON.stringify(window.aureluneReceived)", expected);
    }

    static json::Value call(const std::string& name, json::Value args) {
        return {{"name", name}, {"args", std::move(args)}};
    }

    StandInBackend backend;
    WebViewHarness web;
};

TEST_F(PageBridgePageCallsTest, ArgumentsReachThePageIntact) {
    ASSERT_TRUE(web.load(backend.origin() + "/#reglages"));
    json::Value settings = {{"startupMs", 1500}, {"maximumMs", 30000}, {"advance", kTricky}};
    json::Value context = {{"mediaId", "serie:3:14"},
                           {"profile", kTricky},
                           {"providerId", "\"); alert(1); (\""},
                           {"accountScope", "\\u2028"}};

    PageCalls::run(web.view(), PageCalls::playbackSettings(settings));
    PageCalls::run(web.view(), PageCalls::updateSettings(false));
    PageCalls::run(web.view(), PageCalls::voiceUpdate(kTricky, "écoute", true, false));
    PageCalls::run(web.view(), PageCalls::seriesPlaybackClosed(context));
    EXPECT_TRUE(received(json::Value::array({
        call("nativePlaybackSettings", {settings}),
        call("nativeUpdateSettings", {false}),
        call("nativeVoiceUpdate", {kTricky, "écoute", true, false}),
        call("nativeSeriesPlaybackClosed", {context}),
    })));
}

TEST_F(PageBridgePageCallsTest, RefreshScriptRunsThePageRefresh) {
    ASSERT_TRUE(web.load(backend.origin() + "/#films"));
    PageCalls::run(web.view(), PageCalls::refreshLibrary());
    ASSERT_TRUE(received(json::Value::array(
        {call("getStatus", json::Value::array()), call("renderContinue", json::Value::array())})));

    // On the live route the refresh also brings back the last preview.
    web.evaluateJson("(location.hash = 'direct', lastLiveBrowseId = 'live:1', "
                     "window.aureluneReceived = [], 'null')");
    PageCalls::run(web.view(), PageCalls::refreshLibrary());
    EXPECT_TRUE(received(json::Value::array({call("getStatus", json::Value::array()),
                                             call("renderContinue", json::Value::array()),
                                             call("showLivePreview", {"live:1"})})));
}

} // namespace
} // namespace aurelune
