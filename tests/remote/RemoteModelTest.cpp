#include "remote/RemoteModel.hpp"

#include "remote/RemoteError.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeServiceBrowser.hpp"
#include "support/MainLoop.hpp"
#include "support/MemorySecretStore.hpp"
#include "support/PairedTelevisions.hpp"
#include "support/StandInTelevision.hpp"
#include "support/TaskOutcome.hpp"
#include "support/TempDir.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace aurelune::remote {
namespace {

using testing::runTask;
using testing::runUntil;
using testing::TelevisionReply;

// Gets GLib's own wording for a cancelled operation by cancelling a throwaway GCancellable and
// reading the error it yields. GLib translates this text, so a fixed English string would fail
// under another locale.
std::string cancelledText() {
    GError* error = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    g_cancellable_cancel(cancellable);
    g_cancellable_set_error_if_cancelled(cancellable, &error);
    std::string text = error->message;
    g_clear_error(&error);
    g_object_unref(cancellable);
    return text;
}

class RemoteModelTest : public ::testing::Test {
protected:
    void TearDown() override { model.reset(); }

    // Every client, whatever address it names, reaches the stand-in.
    RemoteModel::ClientFactory loopbackFactory() {
        return testing::clientsReaching(television, clock, &clientsMade);
    }
    // Called by the tests themselves, so that they can fill the defaults and secrets or script
    // replies before the model exists.
    void start() {
        model = std::make_unique<RemoteModel>(
            RemoteModel::Services{clock, defaults, secrets, browser, loopbackFactory()});
    }
    PairedTV salon() const {
        return {television.deviceId, "Salon", "salon.local", 8443, television.fingerprint()};
    }
    PairedTV bureau() const {
        return {"tv-bureau", "Bureau", "bureau.local", 8443, television.fingerprint()};
    }
    void store(const std::vector<PairedTV>& televisions) {
        testing::storeTelevisions(defaults, televisions);
    }
    void giveToken(const std::string& id) {
        secrets.put(RemoteKeychain::kService, id, television.token);
    }
    std::size_t stateRequests() const { return television.requestsTo("state").size(); }
    // Null when the store has no item for the id. The pointer leads into the store's item, so use
    // it before the store changes.
    const std::string* tokenOf(const std::string& id) const {
        const auto* item = secrets.item(RemoteKeychain::kService, id);
        return item ? &item->secret : nullptr;
    }

    // Order matters: the defaults file lies in the folder, and the model, built on the rest, comes
    // last and is destroyed first.
    testing::FakeClock clock;
    testing::TempDir folder;
    UserDefaults defaults{folder / "defaults.json"};
    testing::MemorySecretStore secrets;
    testing::FakeServiceBrowser browser;
    testing::StandInTelevision television;
    int clientsMade = 0;
    std::unique_ptr<RemoteModel> model;
};

// With nothing stored there is no selection, hence nothing to poll and no reason to open the
// keyring, but browsing starts at once.
TEST_F(RemoteModelTest, FirstStartAsksForATelevisionAndPollsNothing) {
    start();
    EXPECT_EQ(model->message().get(), "Ajoutez votre télévision avec son QR code.");
    EXPECT_FALSE(model->selectedID().get());
    EXPECT_TRUE(model->televisions().get().empty());
    ASSERT_TRUE(browser.browsing);
    EXPECT_EQ(browser.browsing->first, "_aurelune-remote._tcp");
    EXPECT_EQ(browser.browsing->second, "local");
    clock.advance(3);
    testing::runFor(0.1);
    EXPECT_TRUE(television.requests().empty());
    EXPECT_EQ(secrets.unlockedLookups + secrets.lookups, 0);
}

TEST_F(RemoteModelTest, PollsTheFirstStoredTelevisionOneSecondAfterEachAnswer) {
    store({salon(), bureau()});
    giveToken(salon().id);
    start();
    EXPECT_EQ(model->selectedID().get(), salon().id);
    EXPECT_EQ(model->message().get(), "Connexion à Salon…");
    ASSERT_TRUE(runUntil([&] { return model->state().get().has_value(); }, 10));
    EXPECT_EQ(model->message().get(), "Télécommande connectée");
    EXPECT_EQ(stateRequests(), 1u);
    // The two steps add up to the one-second pause: at 0.9 s the count must still be 1, and the
    // last 0.1 s brings the second request. The short real wait gives a request sent too early the
    // time to arrive.
    clock.advance(0.9);
    testing::runFor(0.2);
    EXPECT_EQ(stateRequests(), 1u) << "the next poll waits a whole second after the answer";
    clock.advance(0.1);
    ASSERT_TRUE(runUntil([&] { return stateRequests() == 2u; }, 10));
    EXPECT_EQ(secrets.lookups, 0) << "the poll never reads in a way that may prompt";
}

TEST_F(RemoteModelTest, StatusLineFollowsWhetherTheTelevisionCanType) {
    for (bool canType : {true, false}) {
        SCOPED_TRACE(canType);
        television.state["canType"] = canType;
        store({salon()});
        giveToken(salon().id);
        start();
        ASSERT_TRUE(runUntil([&] { return model->state().get().has_value(); }, 10));
        EXPECT_EQ(model->message().get(), canType
                                              ? "Saisissez le texte pour le champ ouvert sur la TV."
                                              : "Télécommande connectée");
        model.reset();
    }
}

TEST_F(RemoteModelTest, ATelevisionWithoutTokenIsNeverAsked) {
    store({salon()});
    start();
    clock.advance(1);
    testing::runFor(0.2);
    clock.advance(1);
    testing::runFor(0.2);
    EXPECT_TRUE(television.requests().empty());
    EXPECT_EQ(model->message().get(), "Connexion à Salon…");
    // Shows that the poll did run and looked for a token; without it the empty request list could
    // just mean that polling had not begun.
    EXPECT_GE(secrets.unlockedLookups, 1);
}

// The token is there but out of reach, and the model treats that like a missing one. The lookups
// counter stands for reads that may prompt, so it must stay at zero.
TEST_F(RemoteModelTest, ALockedKeyringReadsAsNoTokenWithoutPrompting) {
    store({salon()});
    giveToken(salon().id);
    secrets.locked = true;
    start();
    testing::runFor(0.2);
    EXPECT_TRUE(television.requests().empty());
    EXPECT_EQ(secrets.lookups, 0);
}

// The reply is held back so that the selection changes while the request is still open. Bureau has
// no token and sends nothing itself, so a state could come only from Salon's late answer.
TEST_F(RemoteModelTest, ALateAnswerForAnotherTelevisionChangesNothing) {
    television.script("state", TelevisionReply(200, "", true));
    store({salon(), bureau()});
    giveToken(salon().id);
    start();
    ASSERT_TRUE(runUntil([&] { return television.heldReplies() == 1; }, 10));
    model->connect(bureau().id);
    television.releaseHeld(TelevisionReply(200, television.state.dump()));
    testing::runFor(0.3);
    EXPECT_FALSE(model->state().get());
    EXPECT_EQ(model->message().get(), "Connexion à Bureau…");
}

TEST_F(RemoteModelTest, ReselectingDuringARequestShowsItsCancellationUntilTheNextPoll) {
    television.script("state", TelevisionReply(200, "", true));
    store({salon()});
    giveToken(salon().id);
    start();
    ASSERT_TRUE(runUntil([&] { return television.heldReplies() == 1; }, 10));
    // Removes the script before reselecting, or the new poll would be held as well and the
    // connected text would not appear.
    television.unscript("state");
    model->connect(salon().id);
    ASSERT_TRUE(runUntil([&] { return model->message().get() == cancelledText(); }, 10));
    EXPECT_FALSE(model->state().get());
    ASSERT_TRUE(runUntil([&] { return model->message().get() == "Télécommande connectée"; }, 10));
}

// The id is taken over even though no television has it; client and state are cleared, while the
// last status text stays.
TEST_F(RemoteModelTest, ConnectingAnUnknownIdStopsPollingAndKeepsTheStatusLine) {
    store({salon()});
    giveToken(salon().id);
    start();
    ASSERT_TRUE(runUntil([&] { return model->state().get().has_value(); }, 10));
    auto requests = stateRequests();
    model->connect("unknown");
    EXPECT_EQ(model->selectedID().get(), "unknown");
    EXPECT_FALSE(model->client());
    EXPECT_FALSE(model->state().get());
    EXPECT_EQ(model->message().get(), "Télécommande connectée");
    clock.advance(2);
    testing::runFor(0.2);
    EXPECT_EQ(stateRequests(), requests);
}

TEST_F(RemoteModelTest, PairsWithAPayloadThroughTheFactory) {
    start();
    auto paired = runTask(model->pairWithPayload(television.qrPayload("192.168.1.20")));
    ASSERT_TRUE(paired->value) << paired->errorText();
    EXPECT_TRUE(*paired->value);
    auto requests = television.requestsTo("pair");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(json::stringAt(requests[0].json(), "secret"), television.secret);
    ASSERT_EQ(model->televisions().get().size(), 1u);
    const auto& tv = model->televisions().get()[0];
    EXPECT_EQ(tv, (PairedTV{television.deviceId, television.name, "192.168.1.20", television.port(),
                            television.fingerprint()}));
    ASSERT_TRUE(tokenOf(tv.id));
    EXPECT_EQ(*tokenOf(tv.id), television.token);
    EXPECT_EQ(secrets.item(RemoteKeychain::kService, tv.id)->label,
              "Aurelune : télévision " + tv.id);
    EXPECT_EQ(model->selectedID().get(), tv.id);
    EXPECT_FALSE(model->busy().get());
    ASSERT_TRUE(runUntil([&] { return model->state().get().has_value(); }, 10));

    auto stored = defaults.get("televisions");
    ASSERT_TRUE(stored && stored->is_array());
    ASSERT_EQ(stored->size(), 1u);
    // The exact key set matters: the token belongs in the keyring, so a sixth key in the defaults
    // must fail here. Sorting keeps the check independent of the order in the JSON object.
    std::vector<std::string> keys;
    for (const auto& [key, value] : (*stored)[0].items()) {
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"fingerprint", "host", "id", "name", "port"}));
}

// From [salon, bureau] the list becomes [bureau, salon]: the old entry is taken out and the new
// one appended, so the id appears once, and its old token is overwritten.
TEST_F(RemoteModelTest, RepairingMovesTheTelevisionToTheEndWithItsNewToken) {
    store({salon(), bureau()});
    secrets.put(RemoteKeychain::kService, salon().id, "old-token");
    start();
    auto paired = runTask(model->pairWithCode(salon(), "ABCDEFGHJKLM"));
    ASSERT_TRUE(paired->value && *paired->value) << model->message().get();
    const auto& list = model->televisions().get();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, bureau().id);
    EXPECT_EQ(list[1].id, salon().id);
    EXPECT_EQ(*tokenOf(salon().id), television.token);
    EXPECT_EQ(model->selectedID().get(), salon().id);
}

// The held reply keeps the first pairing open while the second is tried. The refusal is a plain
// false, without a request, and the first pairing must still succeed once its reply is released.
TEST_F(RemoteModelTest, ASecondPairingWhileOneRunsIsRefusedAndChangesNothing) {
    television.script("pair", TelevisionReply(200, "", true));
    start();
    auto first = testing::startTask(model->pairWithPayload(television.qrPayload("10.0.0.2")));
    ASSERT_TRUE(runUntil([&] { return television.heldReplies() == 1; }, 10));
    EXPECT_TRUE(model->busy().get());
    auto second = runTask(model->pairWithCode(salon(), "ABCDEFGHJKLM"));
    ASSERT_TRUE(second->value);
    EXPECT_FALSE(*second->value);
    EXPECT_EQ(model->message().get(), "Ajoutez votre télévision avec son QR code.");
    EXPECT_TRUE(television.requestsTo("pair-code").empty());
    television.releaseHeld(TelevisionReply(200, json::Value{{"token", television.token}}.dump()));
    ASSERT_TRUE(runUntil([&] { return first->done; }, 10));
    EXPECT_TRUE(first->value && *first->value);
    EXPECT_FALSE(model->busy().get());
}

TEST_F(RemoteModelTest, FailedPairingsShowTheirErrorAndKeepTheList) {
    struct Row {
        const char* name;
        bool refuseStores;
        bool alreadyPaired;
        std::string payload;
        std::string message;
    };
    // The last two payloads fail at different points: one lacks the prefix, the other has it but
    // is followed by JSON that breaks off.
    const Row rows[] = {
        {"StoreRefuses", true, false, television.qrPayload("10.0.0.2"), texts::kCannotSave},
        {"StoreRefusesARepairing", true, true, television.qrPayload("10.0.0.2"),
         texts::kCannotSave},
        {"NotOurCode", false, false, "other:{}", texts::kNotOurCode},
        {"NotJson", false, false, "aurelune:{", texts::kUnexpectedData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from an empty store, and must come before the two flags below, which it would
        // otherwise clear.
        secrets = {};
        secrets.refuseStores = row.refuseStores;
        // No poll of the paired one: its answer would race the pairing's text.
        secrets.locked = true;
        std::vector<PairedTV> before;
        if (row.alreadyPaired) {
            before.push_back(salon());
            giveToken(salon().id);
        }
        store(before);
        start();
        auto paired = runTask(model->pairWithPayload(row.payload));
        ASSERT_TRUE(paired->value);
        EXPECT_FALSE(*paired->value);
        EXPECT_EQ(model->message().get(), row.message);
        EXPECT_EQ(model->televisions().get(), before);
        EXPECT_FALSE(model->busy().get());
        EXPECT_FALSE(tokenOf(salon().id))
            << "a refused store leaves no token, not even the old one";
        model.reset();
    }
}

// The second entry has an id but none of the other fields. The list is dropped as a whole, salon()
// included, yet the stored value is not overwritten by the empty list.
TEST_F(RemoteModelTest, OneUnreadableStoredTelevisionEmptiesTheListButKeepsTheValue) {
    auto list = json::Value::array({salon().toJson(), json::Value{{"id", "x"}}});
    defaults.set("televisions", list);
    start();
    EXPECT_TRUE(model->televisions().get().empty());
    EXPECT_FALSE(model->selectedID().get());
    EXPECT_EQ(defaults.get("televisions"), list);
}

} // namespace
} // namespace aurelune::remote
