/*
 * Feeds service announcements to a RemoteModel through a fake browser and checks what becomes of
 * them: televisions offered for pairing, new addresses for paired ones, and fresh clients for the
 * selected one. Each model test calls start first, which stores the paired list and builds the
 * model on it; announce then plays a service being found and resolved. The client factory counts
 * its calls, which is how a reconnection is seen. A last test covers the sorting of televisions by
 * name on its own.
 */
#include "remote/RemoteModel.hpp"
#include "remote/TelevisionSort.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeServiceBrowser.hpp"
#include "support/MemorySecretStore.hpp"
#include "support/PairedTelevisions.hpp"
#include "support/TempDir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace aurelune::remote {
namespace {

using Txt = std::map<std::string, std::string>;

const std::string kFingerprint(64, 'c');

// A record that passes every check. Tests spoil one field at a time, so a refusal can be traced to
// that field.
Txt pairable(const std::string& deviceId = "abc") {
    return {{"pairing", "code-v1"},
            {"deviceId", deviceId},
            {"fingerprint", kFingerprint},
            {"name", "Salon"}};
}

class RemoteDiscoveryTest : public ::testing::Test {
protected:
    // The list is stored before the model is built, because the model reads it while starting:
    // with one paired television, a client already exists when this returns.
    void start(std::vector<PairedTV> paired = {}) {
        testing::storeTelevisions(defaults, paired);
        model = std::make_unique<RemoteModel>(
            RemoteModel::Services{clock, defaults, secrets, browser, [this](const PairedTV& tv) {
                                      // Counts before building, so each replacement of the client
                                      // shows even if the address is unchanged.
                                      ++clientsMade;
                                      return std::make_unique<RemoteClient>(clock, tv);
                                  }});
    }
    // Finds the service before resolving it, since the model ignores a resolution for a service it
    // does not currently know. Tests call browser.resolved directly when a further resolution is
    // wanted without a new find.
    void announce(const std::string& name, std::optional<Txt> txt, std::string host = "tv.local",
                  int port = 8443) {
        browser.find(name);
        browser.resolved(name, host, port, std::move(txt));
    }
    // Null means not offered. Look the entry up again after each event, as the pointer leads into
    // the model's map.
    const PairedTV* discovered(const std::string& name) const {
        const auto& all = model->discovered().get();
        auto it = all.find(name);
        return it == all.end() ? nullptr : &it->second;
    }
    // Gives nothing when the list is absent, not an array or empty, so callers need not check
    // before reading the entry.
    std::optional<json::Value> storedFirst() const {
        auto stored = defaults.get("televisions");
        if (!stored || !stored->is_array() || stored->empty()) {
            return std::nullopt;
        }
        return (*stored)[0];
    }

    testing::FakeClock clock;
    testing::TempDir folder;
    UserDefaults defaults{folder / "defaults.json"};
    testing::MemorySecretStore secrets;
    testing::FakeServiceBrowser browser;
    int clientsMade = 0;
    // Declared last and so destroyed first, while the clock, stores and browser it was given still
    // exist.
    std::unique_ptr<RemoteModel> model;
};

// A bad name is repaired, whereas a bad pairing value, device id or fingerprint drops the
// television altogether.
TEST_F(RemoteDiscoveryTest, OffersOnlyTelevisionsWithAValidRecord) {
    struct Row {
        const char* name;
        std::function<void(Txt&)> change;
        std::optional<std::string> shownName; // none: not offered
        std::string fingerprint = kFingerprint;
    };
    // The rows sit on the limits: a name of 41 characters is cut to 40, a device id may have 1 to
    // 64 characters, and a fingerprint needs exactly 64 hexadecimal digits. Empty, absent or
    // non-UTF-8 names become "Aurelune TV".
    const Row rows[] = {
        {"Valid", [](Txt&) {}, "Salon"},
        {"OtherPairing", [](Txt& t) { t["pairing"] = "qr-v1"; }, std::nullopt},
        {"NoPairing", [](Txt& t) { t.erase("pairing"); }, std::nullopt},
        {"Name41Cut", [](Txt& t) { t["name"] = std::string(41, 'n'); }, std::string(40, 'n')},
        {"EmptyName", [](Txt& t) { t["name"] = ""; }, "Aurelune TV"},
        {"NoName", [](Txt& t) { t.erase("name"); }, "Aurelune TV"},
        {"NameNotUtf8", [](Txt& t) { t["name"] = "\xff\xfe"; }, "Aurelune TV"},
        {"DeviceIdWithDot", [](Txt& t) { t["deviceId"] = "a.b"; }, std::nullopt},
        {"DeviceIdWithSpace", [](Txt& t) { t["deviceId"] = "a b"; }, std::nullopt},
        {"DeviceIdEmpty", [](Txt& t) { t["deviceId"] = ""; }, std::nullopt},
        {"DeviceId64", [](Txt& t) { t["deviceId"] = std::string(64, 'd'); }, "Salon"},
        {"DeviceId65", [](Txt& t) { t["deviceId"] = std::string(65, 'd'); }, std::nullopt},
        {"FingerprintInCapitals", [](Txt& t) { t["fingerprint"] = std::string(64, 'C'); }, "Salon"},
        {"Fingerprint63", [](Txt& t) { t["fingerprint"] = std::string(63, 'c'); }, std::nullopt},
        {"FingerprintNotHex", [](Txt& t) { t["fingerprint"] = std::string(64, 'g'); },
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        auto txt = pairable();
        row.change(txt);
        announce("Aurelune-abc", txt);
        const auto* tv = discovered("Aurelune-abc");
        ASSERT_EQ(tv != nullptr, row.shownName.has_value());
        if (tv) {
            EXPECT_EQ(tv->name, *row.shownName);
            EXPECT_EQ(tv->id, txt["deviceId"]);
            EXPECT_EQ(tv->host, "tv.local");
            EXPECT_EQ(tv->port, 8443);
            // The row with capitals expects the lower-case form too, so the fingerprint is
            // normalised before it is offered.
            EXPECT_EQ(tv->fingerprint, kFingerprint);
        }
        // Ends the old model before start builds the next; assigning over it would leave two alive
        // on the same browser for a moment.
        model.reset();
    }
}

// Each later announcement names another host, so an entry wrongly overwritten would show
// "moved.local" or "other.local".
TEST_F(RemoteDiscoveryTest, KeepsAnEarlierEntryWhenALaterRecordIsMissingOrWrong) {
    start();
    announce("Aurelune-abc", pairable());
    announce("Aurelune-abc", std::nullopt, "moved.local");
    ASSERT_TRUE(discovered("Aurelune-abc"));
    EXPECT_EQ(discovered("Aurelune-abc")->host, "tv.local");
    auto wrong = pairable();
    wrong["pairing"] = "none";
    announce("Aurelune-abc", wrong, "moved.local");
    EXPECT_EQ(discovered("Aurelune-abc")->host, "tv.local");
    // The record itself is valid here, leaving the empty host, then port 0, as the sole reason to
    // ignore the resolution.
    browser.resolved("Aurelune-abc", "", 8443, pairable());
    browser.resolved("Aurelune-abc", "other.local", 0, pairable());
    EXPECT_EQ(discovered("Aurelune-abc")->host, "tv.local") << "no host or no port: ignored";
}

// The instance name must be "Aurelune-" and the device id, case included, optionally followed by a
// space and a number in parentheses. "Aurelune-abcd" shows that a mere prefix is not enough.
TEST_F(RemoteDiscoveryTest, PairedTelevisionsFollowTheirServiceByInstanceName) {
    struct Row {
        const char* instance;
        bool follows;
    };
    for (const auto& row :
         {Row{"Aurelune-abc", true}, Row{"Aurelune-abc (2)", true}, Row{"Aurelune-abcd", false},
          Row{"aurelune-abc", false}, Row{"Aurelune-abc(2)", false}}) {
        SCOPED_TRACE(row.instance);
        start({PairedTV{"abc", "Salon", "10.0.0.5", 8443, kFingerprint}});
        auto txt = pairable();
        txt["pairing"] = "other"; // not pairable by code: the address follows anyway
        txt["name"] = "Renamed";
        announce(row.instance, txt, "salon.local", 9443);
        const auto& tv = model->televisions().get().at(0);
        EXPECT_EQ(tv.host, row.follows ? "salon.local" : "10.0.0.5");
        EXPECT_EQ(tv.port, row.follows ? 9443 : 8443);
        EXPECT_EQ(tv.name, "Salon") << "only host and port follow the network";
        // The new address must reach the stored list as well, and a name that does not match must
        // leave the old one there.
        EXPECT_EQ(storedFirst().value_or(json::Value())["host"],
                  row.follows ? "salon.local" : "10.0.0.5");
        model.reset();
    }
}

// A resolution replaces the client even when nothing changed, so the count goes from 1 at the
// start to 2 and then 3.
TEST_F(RemoteDiscoveryTest, EachResolutionOfTheSelectedTelevisionReconnectsIt) {
    start({PairedTV{"abc", "Salon", "salon.local", 8443, kFingerprint}});
    ASSERT_EQ(clientsMade, 1);
    announce("Aurelune-abc", pairable(), "salon.local", 8443);
    EXPECT_EQ(clientsMade, 2) << "same host and port: reconnected anyway";
    EXPECT_EQ(model->message().get(), "Connexion à Salon…");
    // No record at all: the address of a paired television is taken without one, though a new
    // television could not be offered that way.
    browser.resolved("Aurelune-abc", "salon.local", 8443, std::nullopt);
    EXPECT_EQ(clientsMade, 3);
    ASSERT_TRUE(model->client());
    EXPECT_EQ(model->client()->tv().host, "salon.local");
}

TEST_F(RemoteDiscoveryTest, ARemovedServiceIsForgottenAndItsLateResolutionIgnored) {
    start({PairedTV{"abc", "Salon", "10.0.0.5", 8443, kFingerprint}});
    announce("Aurelune-abc", pairable());
    ASSERT_TRUE(discovered("Aurelune-abc"));
    browser.remove("Aurelune-abc");
    EXPECT_FALSE(discovered("Aurelune-abc"));
    // Taken after the removal, so that only a reconnection caused by the late resolution would
    // change it.
    auto clients = clientsMade;
    // Sent without a new find, as when an answer arrives after its service has gone. Neither the
    // offer nor the paired address may react.
    browser.resolved("Aurelune-abc", "late.local", 7000, pairable());
    EXPECT_FALSE(discovered("Aurelune-abc"));
    EXPECT_EQ(model->televisions().get().at(0).host, "tv.local")
        << "the earlier resolution moved it; the late one does not";
    EXPECT_EQ(clientsMade, clients);
}

TEST_F(RemoteDiscoveryTest, FoundServicesAreResolvedEachTimeAndRefreshBrowsesAnew) {
    start({PairedTV{"abc", "Salon", "10.0.0.5", 8443, kFingerprint}});
    browser.find("Aurelune-abc");
    // A repeated find is not merged with the first: two entries are expected in the list of
    // resolutions.
    browser.find("Aurelune-abc");
    ASSERT_EQ(browser.resolving.size(), 2u);
    EXPECT_EQ(browser.resolving[0].name, "Aurelune-abc");
    browser.resolved("Aurelune-abc", "tv.local", 8443, pairable());
    // Both counts are read just before the refresh, which must add one browse and one client to
    // them.
    auto browses = browser.browses;
    auto clients = clientsMade;
    model->refreshDiscovery();
    EXPECT_EQ(browser.stops, 1);
    EXPECT_EQ(browser.browses, browses + 1);
    EXPECT_TRUE(discovered("Aurelune-abc")) << "entries stay until their removal";
    EXPECT_EQ(clientsMade, clients + 1) << "the selected television is reconnected";
}

TEST(TelevisionSortTest, SortsByNameIgnoringCaseWithNumbersByValue) {
    // Takes the name first and the id second, the reverse of PairedTV's own order.
    auto tv = [](std::string name, std::string id) {
        return PairedTV{std::move(id), std::move(name), "h", 1, ""};
    };
    // Bureau 9 comes before Bureau 10 because 9 is less than 10 as a number, and chambre before
    // Salon because case is ignored. The three spellings of Salon count as equal and stay as
    // given: 1, 5, 6.
    auto sorted = sortTelevisionsByName({tv("Salon", "1"), tv("chambre", "2"), tv("Bureau 10", "3"),
                                         tv("Bureau 9", "4"), tv("salon", "5"), tv("Salon", "6")});
    std::vector<std::string> ids;
    for (const auto& t : sorted) {
        ids.push_back(t.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"4", "3", "2", "1", "5", "6"}))
        << "equal names keep their order";
}

} // namespace
} // namespace aurelune::remote
