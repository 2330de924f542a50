// The page bridge's live preview messages, on a recording host.

#include "app/PageBridge.hpp"
#include "support/FakePageBridgeHost.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::fromBackend;
using testing::FakePageBridgeHost;

json::Value preview(json::Value key) {
    return {{"action", "livePreview"}, {"key", std::move(key)}, {"x", 10}, {"y", 20},
            {"width", 400}, {"height", 225}, {"top", 60}, {"visible", true}};
}

TEST(PageBridgeLivePreviewTest, Messages) {
    struct Case {
        const char* name;
        std::vector<json::Value> messages;
        std::vector<std::string> log;
        std::optional<std::string> kept;
    };
    const json::Value stop = {{"action", "stopLivePreview"}};
    const std::vector<Case> cases = {
        {"the same key twice: one preview, two updates",
         {preview("live:1"), preview("live:1")},
         {"start live:1", "update live:1", "update live:1"},
         "live:1"},
        {"another key stops the first before the second is made",
         {preview("live:1"), preview("live:2")},
         {"start live:1", "update live:1", "stop live:1", "start live:2", "update live:2"},
         "live:2"},
        {"letters after the digits", {preview("live:12a")}, {}, std::nullopt},
        {"a film key", {preview("film:3")}, {}, std::nullopt},
        {"a line break after the key", {preview("live:1\n")}, {}, std::nullopt},
        {"a key that is not text", {preview(12)}, {}, std::nullopt},
        {"a dropped message keeps the preview",
         {preview("live:1"), preview("live:1x")},
         {"start live:1", "update live:1"},
         "live:1"},
        {"stop forgets it", {preview("live:1"), stop}, {"start live:1", "update live:1", "stop live:1"},
         std::nullopt},
        {"stop without a preview does nothing", {stop}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePageBridgeHost host;
        PageBridge bridge(host, nullptr);
        for (const auto& message : c.messages) {
            bridge.handleScriptMessage(fromBackend(message));
        }
        EXPECT_EQ(host.previewLog, c.log);
        EXPECT_EQ(host.previewKey, c.kept);
    }
}

TEST(PageBridgeLivePreviewTest, APreviewThatCannotBeMadeIsNotUpdated) {
    FakePageBridgeHost host;
    host.previewStarts = false;
    PageBridge bridge(host, nullptr);
    bridge.handleScriptMessage(fromBackend(preview("live:1")));
    EXPECT_EQ(host.previewLog, (std::vector<std::string>{"start live:1"}));
    EXPECT_FALSE(host.previewKey);
}

TEST(PageBridgeLivePreviewTest, OpeningATitleStopsThePreviewFirst) {
    FakePageBridgeHost host;
    PageBridge bridge(host, nullptr);
    bridge.handleScriptMessage(fromBackend(preview("live:1")));
    bridge.handleScriptMessage(fromBackend(
        {{"key", "film:12"}, {"title", "Le Film"}, {"profile", "p1"}, {"token", "t1"}}));
    EXPECT_EQ(host.previewLog.back(), "stop live:1");
    EXPECT_FALSE(host.previewKey);
    EXPECT_EQ(host.opened.size(), 1u);
}

TEST(PageBridgeLivePreviewTest, AnotherSenderIsNotHeard) {
    FakePageBridgeHost host;
    PageBridge bridge(host, nullptr);
    auto message = fromBackend(preview("live:1"));
    message.mainFrame = false;
    bridge.handleScriptMessage(message);
    EXPECT_TRUE(host.previewLog.empty());
}

} // namespace
} // namespace aurelune
