// Discovery end to end: the remote model on the real Avahi adapter, beside a
// daemon of the test's own (scripts/with-private-avahi.sh), and televisions that
// avahi-publish announces there.
#include "platform/AvahiDiscovery.hpp"
#include "remote/RemoteModel.hpp"
#include "support/MainLoop.hpp"
#include "support/MemorySecretStore.hpp"
#include "support/PrivateAvahi.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace aurelune::remote {
namespace {

// Seconds each wait may last. A wait ends as soon as its condition holds, so only a failing run
// spends the full time.
constexpr double kPatience = 20;
// Lower case, whereas the announcement below carries 64 capital C: the later equality shows that
// the model lowers the fingerprint.
const std::string kFingerprint(64, 'c');

TEST(RemoteAvahiTest, OffersAnnouncedTelevisionsAndFollowsAPairedOnesAddress) {
    if (!testing::inPrivateAvahi()) {
        GTEST_SKIP() << "runs under scripts/with-private-avahi.sh";
    }
    testing::AvahiDaemon daemon;
    SystemClock clock;
    testing::TempDir folder;
    UserDefaults defaults{folder / "defaults.json"};
    auto paired = json::Value::array();
    // The list is stored before the model is built, since no later call hands it over. Port 9000
    // differs from the announced 8444, so a refresh shows.
    paired.push_back(PairedTV{"kitchen", "Cuisine", "10.0.0.9", 9000, kFingerprint}.toJson());
    defaults.set("televisions", paired);
    testing::MemorySecretStore secrets;
    AvahiDiscovery discovery(clock);
    // Built after the services it is given, hence destroyed before them.
    RemoteModel model(RemoteModel::Services{clock, defaults, secrets, discovery, {}});

    testing::AvahiPublisher salon("Aurelune-salon", RemoteModel::kServiceType, 8443,
                                  {"pairing=code-v1", "deviceId=salon", "name=Salon",
                                   "fingerprint=" + std::string(64, 'C')});
    // Paired long ago, no longer offering pairing: only its address counts.
    testing::AvahiPublisher kitchen("Aurelune-kitchen", RemoteModel::kServiceType, 8444,
                                    {"deviceId=kitchen"});

    ASSERT_TRUE(testing::runUntil([&] { return model.discovered().get().contains("Aurelune-salon"); },
                                  kPatience))
        << "the announced television was never offered";
    // A copy, because the map may change while the main loop runs again below.
    const auto salonTv = model.discovered().get().at("Aurelune-salon");
    EXPECT_EQ(salonTv.id, "salon");
    EXPECT_EQ(salonTv.name, "Salon");
    EXPECT_TRUE(salonTv.host.ends_with(".local")) << salonTv.host;
    EXPECT_EQ(salonTv.port, 8443);
    EXPECT_EQ(salonTv.fingerprint, kFingerprint);

    // Kitchen is the only paired entry, so front() is it; the wait ends when 9000 has become 8444.
    ASSERT_TRUE(testing::runUntil([&] { return model.televisions().get().front().port == 8444; },
                                  kPatience))
        << "the paired television's address was never refreshed";
    const auto& kitchenTv = model.televisions().get().front();
    EXPECT_TRUE(kitchenTv.host.ends_with(".local")) << kitchenTv.host;
    // Without a pairing entry its record moves the paired address but offers nothing new.
    EXPECT_FALSE(model.discovered().get().contains("Aurelune-kitchen"));
    EXPECT_EQ((*defaults.get("televisions"))[0].at("port"), 8444) << "saved at once";

    salon.stop();
    // Kitchen was not offered, so withdrawing salon must leave the map empty.
    ASSERT_TRUE(testing::runUntil([&] { return model.discovered().get().empty(); }, kPatience))
        << "a withdrawn television stays offered";
}

} // namespace
} // namespace aurelune::remote
