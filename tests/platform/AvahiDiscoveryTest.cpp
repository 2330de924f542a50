/*
 * Calls browse, resolve and stop with no daemon present and checks that none of them reports
 * anything or leaves a timer behind.
 */
#include "platform/AvahiDiscovery.hpp"
#include "support/FakeClock.hpp"
#include "support/MainLoop.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

TEST(AvahiDiscoveryTest, WithoutADaemonBrowsingReturnsAndReportsNothing) {
    testing::FakeClock clock;
    AvahiDiscovery discovery(clock);
    int events = 0;
    discovery.setHandlers({[&](const ServiceName&) { ++events; },
                           [&](const ServiceName&) { ++events; },
                           [&](const ResolvedService&) { ++events; }});
    discovery.browse("_aurelune-remote._tcp", "local");
    // With a daemon on the machine the premise is gone, so the test is skipped rather than failed.
    if (discovery.running()) {
        GTEST_SKIP() << "an Avahi daemon runs here";
    }
    discovery.resolve(ServiceName{"Aurelune-abc", "_aurelune-remote._tcp", "local"}, 5);
    discovery.browse("_aurelune-remote._tcp", "local");  // tried again, still nothing
    discovery.stop();
    // Reports would arrive through the main loop, so it must run before the count means anything.
    testing::runFor(0.2);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no resolution is pending without a daemon";
}

} // namespace
} // namespace aurelune
