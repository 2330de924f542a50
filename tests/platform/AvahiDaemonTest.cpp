// The browser against a real Avahi daemon, one of the test's own in a private
// network namespace (scripts/with-private-avahi.sh), and services that
// avahi-publish announces there.
#include "platform/AvahiDiscovery.hpp"
#include "platform/Clock.hpp"
#include "support/MainLoop.hpp"
#include "support/PrivateAvahi.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace aurelune {
namespace {

constexpr const char* kType = "_aurelune-remote._tcp";
constexpr const char* kInstance = "Aurelune-abc";
// Upper limit in seconds for each wait on the real daemon; runUntil polls a condition, so a quick
// machine does not spend it.
constexpr double kPatience = 20;
const ServiceName kExpected{kInstance, kType, "local"};

// Collects what the discovery reports, so that tests can run the main loop until an expected
// report has arrived. Reports accumulate for the whole test, which is why later steps wait for a
// count of two.
class AvahiDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no daemon is started outside
        // the private network.
        if (!testing::inPrivateAvahi()) {
            GTEST_SKIP() << "runs under scripts/with-private-avahi.sh";
        }
        discovery.setHandlers({[this](const ServiceName& service) { found.push_back(service); },
                               [this](const ServiceName& service) { removed.push_back(service); },
                               [this](const ResolvedService& service) { resolved = service; }});
    }

    SystemClock clock;
    // Built with the clock above, which must therefore be declared first.
    AvahiDiscovery discovery{clock};
    std::vector<ServiceName> found;
    std::vector<ServiceName> removed;
    std::optional<ResolvedService> resolved;
};

TEST_F(AvahiDaemonTest, FindsResolvesAndLosesAPublishedService) {
    testing::AvahiDaemon daemon;
    discovery.browse(kType, "local");
    // Browsing is asked for before the daemon is necessarily ready, so the test waits for the
    // connection before publishing.
    ASSERT_TRUE(testing::runUntil([&] { return discovery.running(); }, kPatience))
        << "the daemon never came up";

    // A key without a value, and a value that is not UTF-8, as a television may send.
    testing::AvahiPublisher publisher(
        kInstance, kType, 8443,
        {"pairing=code-v1", "deviceId=abc", "name=Salon", "bare", "blob=\xff\xfe"});
    ASSERT_TRUE(testing::runUntil([&] { return !found.empty(); }, kPatience)) << "never found";
    EXPECT_EQ(found.front(), kExpected);

    discovery.resolve(found.front(), 5);
    ASSERT_TRUE(testing::runUntil([&] { return resolved.has_value(); }, kPatience))
        << "never resolved";
    EXPECT_EQ(resolved->service, kExpected);
    // The machine's own name varies, so only the domain is fixed.
    EXPECT_TRUE(resolved->host.ends_with(".local")) << resolved->host;
    EXPECT_EQ(resolved->port, 8443);
    ASSERT_TRUE(resolved->txt.has_value());
    // A key without a value maps to an empty string rather than being dropped, and the bytes that
    // are not UTF-8 come through unchanged.
    const std::map<std::string, std::string> txt{{"pairing", "code-v1"}, {"deviceId", "abc"},
                                                 {"name", "Salon"},      {"bare", ""},
                                                 {"blob", "\xff\xfe"}};
    EXPECT_EQ(*resolved->txt, txt);
    // Checked after resolving, which gives a duplicate report from another interface time to
    // arrive.
    EXPECT_EQ(found.size(), 1u) << "one report per instance, whatever the interfaces";

    // A new browser announces what is there again, as a refresh needs.
    discovery.stop();
    // The publisher has not changed in between, so a second report can come only from the new
    // browse.
    discovery.browse(kType, "local");
    ASSERT_TRUE(testing::runUntil([&] { return found.size() == 2; }, kPatience))
        << "not found again";
    EXPECT_EQ(found.back(), kExpected);

    // Ending the publisher while the daemon still runs tests the withdrawal of one service, not
    // the loss of the daemon.
    publisher.stop();
    ASSERT_TRUE(testing::runUntil([&] { return !removed.empty(); }, kPatience))
        << "never withdrawn";
    EXPECT_EQ(removed.front(), kExpected);
}

// Calls browse once, before any daemon exists; both later connections must come from the
// discovery's own retries.
TEST_F(AvahiDaemonTest, WaitsForALateDaemonAndBrowsesAgainAfterARestart) {
    discovery.browse(kType, "local");
    // The main loop runs for a moment so that a wrongly reported connection would have time to
    // show.
    testing::runFor(0.3);
    EXPECT_FALSE(discovery.running()) << "no daemon yet";

    {
        testing::AvahiDaemon daemon;
        ASSERT_TRUE(testing::runUntil([&] { return discovery.running(); }, kPatience))
            << "the late daemon was never joined";
        testing::AvahiPublisher publisher(kInstance, kType, 8443, {"deviceId=abc"});
        ASSERT_TRUE(testing::runUntil([&] { return found.size() == 1; }, kPatience))
            << "never found from the late daemon";
        publisher.stop();
        daemon.stop();
        // The loss must be seen before the next daemon starts; otherwise running() could still be
        // true from the first one and the next wait would prove nothing.
        ASSERT_TRUE(testing::runUntil([&] { return !discovery.running(); }, kPatience))
            << "the daemon's end went unnoticed";
    }

    testing::AvahiDaemon restarted;
    ASSERT_TRUE(testing::runUntil([&] { return discovery.running(); }, kPatience))
        << "the restarted daemon was never joined";
    testing::AvahiPublisher publisher(kInstance, kType, 8443, {"deviceId=abc"});
    // The first report is still in the list, so the count must reach two to show that the
    // restarted daemon was browsed.
    ASSERT_TRUE(testing::runUntil([&] { return found.size() == 2; }, kPatience))
        << "browsing did not resume on the restarted daemon";
    EXPECT_EQ(found.back(), kExpected);
}

} // namespace
} // namespace aurelune
