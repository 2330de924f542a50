// Page messages from a real web view showing the stand-in backend's pages,
// through the web-process extension: the facts about the sending frame come
// from WebKit, not from the page.

#include "app/PageBridge.hpp"
#include "app/ScriptMessageChannel.hpp"
#include "platform/ScopedConnection.hpp"
#include "support/FakePageBridgeHost.hpp"
#include "support/MainLoop.hpp"
#include "support/StandInBackend.hpp"
#include "support/WebViewHarness.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace aurelune {
namespace {

using testing::FakePageBridgeHost;
using testing::runUntil;
using testing::StandInBackend;
using testing::WebViewHarness;

// What the frames page reports once both of its inner frames have loaded. Scripts that post from a
// frame need that frame to be there.
const json::Value kBothFramesLoaded = {{"cross", true}, {"same", true}};

class ScriptMessageChannelWebViewTest : public ::testing::Test {
protected:
    ScriptMessageChannelWebViewTest()
        : channel(web.view()),
          bridge(host,
                 std::make_unique<testing::FakeVpnApplications>(std::map<std::string, bool>{})) {
        // The bridge compares senders with this origin, so it is set before any message can
        // arrive.
        host.originValue = backend.origin();
        connection = channel.signalMessage().connect([this](const ScriptMessage& message) {
            // Kept before the bridge judges it, so a test can inspect the messages that the bridge
            // drops as well.
            received.push_back(message);
            bridge.handleScriptMessage(message);
        });
    }

    // The frames page of the backend, with a cross-origin frame from the
    // other backend.
    bool loadFrames(const std::string& origin) {
        // The inner question mark and equals sign are escaped so that they stay within the cross
        // parameter. The page then gets the full address, ending in ?name=autre, as one value.
        return web.load(origin + "/test/frames?cross=" + other.origin() +
                        "/test/frame-inner%3Fname%3Dautre") &&
               // Generous: two backends and a web process share a busy machine.
               web.waitForJson("JSON.stringify(window.aureluneFramesLoaded)", kBothFramesLoaded,
                               30);
    }

    // Runs a script in the main frame and waits for the next message.
    std::optional<ScriptMessage> post(const std::string& script) {
        // The count is taken before the script runs, so a message that arrives quickly is not
        // missed.
        auto before = received.size();
        // The comma expression makes the result the text null whatever the script returns, so the
        // evaluation always yields readable JSON.
        web.evaluateJson("(" + script + ", 'null')");
        if (!runUntil([&] { return received.size() > before; }, 10)) {
            return std::nullopt;
        }
        // This is the first message after the script started, not the latest. Tests that send
        // several in one script rely on it to prove that the earlier ones never arrived.
        return received[before];
    }

    // Answers under the name localhost too, so one server on one port can be reached through two
    // different origins.
    StandInBackend backend{{.answerLocalhost = true}};
    // Runs on a port of its own, which is what makes its frame cross-origin.
    StandInBackend other;
    WebViewHarness web;
    ScriptMessageChannel channel;
    FakePageBridgeHost host;
    PageBridge bridge;
    std::vector<ScriptMessage> received;
    // Declared last so that it is destroyed first: no message can then reach the list or the
    // bridge while they are being torn down.
    ScopedConnection connection;
};

TEST_F(ScriptMessageChannelWebViewTest, MainFrameMessageArrivesWithTheFrameFactsAndItsBody) {
    ASSERT_TRUE(loadFrames(backend.origin()));
    auto message = post(R"(window.webkit.messageHandlers.aureluneNative.postMessage({
        action: "showAbout",
        text: "quote \" backslash \\ newline \n line-separator \u2028 end",
        nested: { list: [1, 2.5, true, null, "é"] }
    }))");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->mainFrame);
    EXPECT_EQ(message->protocol, "http");
    EXPECT_EQ(message->host, "127.0.0.1");
    EXPECT_EQ(message->port, backend.port());
    // In the script above the escapes are read by JavaScript, because the string is raw; here the
    // compiler reads them. Both sides must end up with the same characters, line separator
    // included.
    json::Value expected = {{"action", "showAbout"},
                            {"text", "quote \" backslash \\ newline \n line-separator \u2028 end"},
                            {"nested", {{"list", {1, 2.5, true, nullptr, "é"}}}}};
    EXPECT_EQ(message->body, expected);
    EXPECT_EQ(host.abouts, 1) << "the bridge accepts the backend's main frame";
}

TEST_F(ScriptMessageChannelWebViewTest, InnerFramesAndLocalhostAreDroppedByTheBridge) {
    ASSERT_TRUE(loadFrames(backend.origin()));
    const std::string body = R"({action: "showAbout"})";

    auto sameOrigin = post("postFromFrame('same', " + body + ")");
    ASSERT_TRUE(sameOrigin);
    EXPECT_FALSE(sameOrigin->mainFrame);
    EXPECT_EQ(sameOrigin->host, "127.0.0.1");
    EXPECT_EQ(sameOrigin->port, backend.port());

    auto crossOrigin = post("postFromFrame('cross', " + body + ")");
    ASSERT_TRUE(crossOrigin);
    EXPECT_FALSE(crossOrigin->mainFrame);
    EXPECT_EQ(crossOrigin->host, "127.0.0.1");
    // The host is the same for both backends, so only the port tells which one the frame came
    // from.
    EXPECT_EQ(crossOrigin->port, other.port());
    EXPECT_EQ(crossOrigin->body, (json::Value{{"action", "showAbout"}}));

    // Same server, same port and a main frame: only the host name differs, so it alone must cause
    // the refusal.
    ASSERT_TRUE(loadFrames("http://localhost:" + std::to_string(backend.port())));
    auto localhost = post("postFromHere(" + body + ")");
    ASSERT_TRUE(localhost);
    EXPECT_TRUE(localhost->mainFrame);
    EXPECT_EQ(localhost->host, "localhost");
    EXPECT_EQ(localhost->port, backend.port());

    EXPECT_EQ(host.abouts, 0) << "only the backend's main frame may speak to the app";

    // The same message from the backend's main frame is accepted.
    ASSERT_TRUE(loadFrames(backend.origin()));
    // Shows that the count of 0 above came from the refusals and not from a message that has no
    // effect.
    ASSERT_TRUE(post("postFromHere(" + body + ")"));
    EXPECT_EQ(host.abouts, 1);
}

TEST_F(ScriptMessageChannelWebViewTest, AHandlerKeptFromAnEarlierDocumentNoLongerSends) {
    ASSERT_TRUE(loadFrames(backend.origin()));
    // Keeps the send function of the inner frame's first document, then navigates that frame away.
    // The load listener sits on the frame element, which outlives the document, so it can tell
    // when the next one is in place.
    web.evaluateJson(R"((function () {
        const same = document.getElementById('same');
        window.kept = same.contentWindow.webkit.messageHandlers.aureluneNative.postMessage;
        same.addEventListener('load', () => { window.reloaded = true; });
        same.src = '/test/frame-inner?name=suivant';
        return 'null';
    })())");
    // The kept function must not be called before the new document has loaded, or it would still
    // belong to the current one.
    ASSERT_TRUE(web.waitForJson("JSON.stringify(window.reloaded === true)", true));

    // Both go through the same web process in order: had the kept function
    // sent anything, it would arrive first.
    auto message =
        post(R"((window.kept({from: "kept"}), postFromFrame('same', {from: "current"})))");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body, (json::Value{{"from", "current"}}));
    EXPECT_FALSE(message->mainFrame);
}

TEST_F(ScriptMessageChannelWebViewTest, BodiesThatAreNotJsonSendNothing) {
    ASSERT_TRUE(loadFrames(backend.origin()));
    // Neither undefined nor a function has a JSON form. The third call marks the end: since post
    // returns the first message, getting this one means the two before it sent nothing.
    auto message = post(R"((postFromHere(undefined), postFromHere(function () {}),
        postFromHere({last: true})))");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body, (json::Value{{"last", true}}));
}

TEST_F(ScriptMessageChannelWebViewTest,
       BodiesAreSerialisedByTheStandardStringifyEvenIfThePageReplacesIt) {
    // The page has to be loaded before its stringify is replaced, because the wait for the frames
    // uses that function itself.
    ASSERT_TRUE(loadFrames(backend.origin()));
    // A page library that patches JSON.stringify must not change what is sent.
    auto message = post(R"((JSON.stringify = function () { return '{"action":"patched"}'; },
        postFromHere({action: "real"})))");
    ASSERT_TRUE(message);
    // Had the page's version been used, the action would read patched.
    EXPECT_EQ(message->body, (json::Value{{"action", "real"}}));
}

} // namespace
} // namespace aurelune
