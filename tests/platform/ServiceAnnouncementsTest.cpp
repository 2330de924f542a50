/*
 * Checks the count that turns one announcement per network interface into a single appearance and
 * a single disappearance: true is returned only when a service goes from 0 to 1 or from 1 to 0.
 */
#include "platform/ServiceAnnouncements.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

TEST(ServiceAnnouncementsTest, ReportsTheFirstAnnouncementAndTheLastWithdrawal) {
    ServiceAnnouncements counts;
    ServiceName tv{"Aurelune-abc", "_aurelune-remote._tcp", "local"};
    ServiceName other{"Aurelune-def", "_aurelune-remote._tcp", "local"};
    EXPECT_TRUE(counts.announced(tv)) << "first interface";
    EXPECT_FALSE(counts.announced(tv)) << "second interface";
    EXPECT_TRUE(counts.announced(other));
    // Two announcements stand at 2, so this withdrawal leaves 1.
    EXPECT_FALSE(counts.withdrawn(tv));
    EXPECT_TRUE(counts.withdrawn(tv)) << "gone from the last interface";
    EXPECT_FALSE(counts.withdrawn(tv)) << "a withdrawal never announced";
    EXPECT_TRUE(counts.announced(tv)) << "back again";
    // The other service still stands at 1 here, so the false below shows that clear() forgot it.
    counts.clear();
    EXPECT_FALSE(counts.withdrawn(other)) << "a new browser counts afresh";
}

} // namespace
} // namespace aurelune
