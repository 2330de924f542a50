/*
 * Feeds sendTV messages to a PageBridge and looks at what its fake host was asked to send. An
 * object payload from the main frame, even an empty one, starts one sending with its keys
 * unchanged. Other kinds of payload, a missing one and a message from an inner frame start none,
 * and no row sends a call back to the page.
 */
#include "app/PageBridge.hpp"
#include "support/FakePageBridgeHost.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::fromBackend;

TEST(SendToTelevisionBridgeTest, OnlyAnObjectPayloadFromTheLibraryStartsASending) {
    // The extra key has no meaning for the bridge; it is there to show that unknown keys and
    // nested values are passed on too.
    const json::Value payload = {{"itemKey", "film:12"}, {"replace", false}, {"extra", {1, 2}}};
    struct Row {
        const char* name;
        ScriptMessage message;
        bool sent;
    };
    const Row rows[] = {
        {"ObjectPayload", fromBackend({{"action", "sendTV"}, {"payload", payload}}), true},
        {"EmptyObject", fromBackend({{"action", "sendTV"}, {"payload", json::Value::object()}}),
         true},
        {"ArrayPayload", fromBackend({{"action", "sendTV"}, {"payload", {1, 2}}}), false},
        {"TextPayload", fromBackend({{"action", "sendTV"}, {"payload", "film:12"}}), false},
        {"NullPayload", fromBackend({{"action", "sendTV"}, {"payload", nullptr}}), false},
        {"NoPayload", fromBackend({{"action", "sendTV"}}), false},
        {"FromAnInnerFrame", fromBackend({{"action", "sendTV"}, {"payload", payload}}, false),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new host and bridge for each row, so a sending from one row cannot be counted in the
        // next.
        testing::FakePageBridgeHost host;
        PageBridge bridge(host);
        bridge.handleScriptMessage(row.message);
        ASSERT_EQ(host.televisionSends.size(), row.sent ? 1u : 0u);
        if (row.sent) {
            EXPECT_EQ(host.televisionSends[0], *json::objectAt(row.message.body, "payload"))
                << "the page's keys go on as they are";
        }
        EXPECT_TRUE(host.calls.empty()) << "nothing goes back to the page";
    }
}

} // namespace
} // namespace aurelune
