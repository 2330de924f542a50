/*
 * Runs the store against a real secret service, turning each asynchronous call into a finished
 * outcome with runTask. Environment variables decide which tests run: two need a private keyring,
 * and one needs a session without a bus. The keyring tests store the entry they rely on or start
 * by expecting none, and they share one key.
 */
#include "platform/LibsecretStore.hpp"

#include "support/TaskOutcome.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace aurelune {
namespace {

using testing::runTask;

const SecretKey kKey{"org.aurelune.Aurelune.test", "tv-1"};

// Only inside scripts/with-private-keyring.sh: the shared session's
// keyring would prompt on the test display and wait for ever.
bool inPrivateKeyring() {
    return std::getenv("AURELUNE_PRIVATE_KEYRING") != nullptr;
}

// Locks the default keyring through libsecret directly, not through the store under test, and
// leaves it locked.
void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // The lookup can return null with no error set, when no collection has the default alias,
    // hence the second message.
    ASSERT_TRUE(collection) << (error ? error->message : "no default collection");
    // The list only borrows the collection, so freeing the list and dropping the reference are
    // separate steps.
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_FALSE(error) << error->message;
}

TEST(LibsecretStoreTest, StoresReplacesReadsAndClearsInTheLoginKeyring) {
    if (!inPrivateKeyring()) {
        GTEST_SKIP() << "runs under scripts/with-private-keyring.sh";
    }
    LibsecretStore store;
    // The value has two layers: the outer optional says the task delivered a result, the inner one
    // whether a secret was found. The star removes the outer one.
    EXPECT_FALSE(*runTask(store.lookupIfUnlocked(kKey))->value);
    ASSERT_TRUE(*runTask(store.store(kKey, "Aurelune : télévision tv-1", "first"))->value);
    ASSERT_TRUE(*runTask(store.store(kKey, "Aurelune : télévision tv-1", "second"))->value);
    EXPECT_EQ(runTask(store.lookup(kKey))->value, std::optional<std::string>("second"));
    EXPECT_EQ(runTask(store.lookupIfUnlocked(kKey))->value, std::optional<std::string>("second"));
    // Same service, other account: both parts of the key must take part in the match.
    EXPECT_FALSE(*runTask(store.lookup(SecretKey{kKey.service, "tv-2"}))->value);
    EXPECT_TRUE(*runTask(store.clear(kKey))->value);
    EXPECT_FALSE(*runTask(store.lookupIfUnlocked(kKey))->value);
}

TEST(LibsecretStoreTest, ALockedKeyringReadsAsNothingWithoutAPrompt) {
    if (!inPrivateKeyring()) {
        GTEST_SKIP() << "runs under scripts/with-private-keyring.sh";
    }
    LibsecretStore store;
    // A token is stored first, so that the empty read below can only come from the lock.
    ASSERT_TRUE(*runTask(store.store(kKey, "label", "token"))->value);
    lockDefaultCollection();
    auto read = runTask(store.lookupIfUnlocked(kKey), 5);
    ASSERT_TRUE(read->done) << "no prompt holds the read";
    EXPECT_FALSE(*read->value);
}

TEST(LibsecretStoreWithoutBusTest, StoresFailAndReadsGiveNothing) {
    if (!std::getenv("AURELUNE_NO_SESSION_BUS")) {
        GTEST_SKIP() << "runs with no session bus";
    }
    LibsecretStore store;
    auto stored = runTask(store.store(kKey, "label", "token"), 10);
    ASSERT_TRUE(stored->done);
    EXPECT_FALSE(*stored->value);
    EXPECT_FALSE(*runTask(store.lookup(kKey), 10)->value);
    EXPECT_FALSE(*runTask(store.lookupIfUnlocked(kKey), 10)->value);
}

} // namespace
} // namespace aurelune
