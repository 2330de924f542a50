/*
 * Stores, clears and reads secrets under a service and account pair. Each method is a coroutine
 * that wraps its libsecret calls in GioAsync, sleeps until they complete and passes the result to
 * the matching finish function. A failure is not reported as such: its GError is freed and the
 * caller gets false or nullopt. The request lambdas capture by reference, which holds because the
 * parameters are taken by value and live in the coroutine frame across the suspension.
 */
#include "platform/LibsecretStore.hpp"

#include "platform/GioAsync.hpp"

#include <libsecret/secret.h>
#include <memory>

namespace aurelune {

namespace {

// Items are matched by schema name as well as by both attributes, so changing any of these strings
// would hide the secrets already stored. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {"org.aurelune.Aurelune.Secret",
                                         SECRET_SCHEMA_NONE,
                                         {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

// Null, meaning no secret, and text that is not UTF-8 both give nullopt. An empty secret is still
// a value.
std::optional<std::string> validText(const char* secret) {
    if (!secret || !g_utf8_validate(secret, -1, nullptr)) {
        return std::nullopt;
    }
    return std::string(secret);
}

} // namespace

Task<bool> LibsecretStore::store(SecretKey key, std::string label, std::string secret) {
    auto result = co_await GioAsync([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), c,
                              cb, data, "service", key.service.c_str(), "account",
                              key.account.c_str(), nullptr);
    });
    GError* error = nullptr;
    bool stored = secret_password_store_finish(result.get(), &error);
    g_clear_error(&error);
    co_return stored;
}

Task<bool> LibsecretStore::clear(SecretKey key) {
    auto result = co_await GioAsync([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_clear(schema(), c, cb, data, "service", key.service.c_str(), "account",
                              key.account.c_str(), nullptr);
    });
    GError* error = nullptr;
    // False covers two cases, an error and no matching item to remove.
    bool cleared = secret_password_clear_finish(result.get(), &error);
    g_clear_error(&error);
    co_return cleared;
}

Task<std::optional<std::string>> LibsecretStore::lookup(SecretKey key) {
    auto result = co_await GioAsync([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_lookup(schema(), c, cb, data, "service", key.service.c_str(), "account",
                               key.account.c_str(), nullptr);
    });
    GError* error = nullptr;
    // libsecret's buffer must go back through secret_password_free; validText copies it before the
    // holder releases it.
    std::unique_ptr<gchar, decltype(&secret_password_free)> secret(
        secret_password_lookup_finish(result.get(), &error), &secret_password_free);
    g_clear_error(&error);
    co_return validText(secret.get());
}

Task<std::optional<std::string>> LibsecretStore::lookupIfUnlocked(SecretKey key) {
    auto connected = co_await GioAsync([](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_get(SECRET_SERVICE_NONE, c, cb, data);
    });
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(connected.get(), &error);
    // Also resets error to null, as GLib requires before the pointer is passed to the second
    // finish call.
    g_clear_error(&error);
    if (!service) {
        co_return std::nullopt;
    }
    // This holder and the next live in the frame across the second suspension and release their
    // objects on every way out, including a frame destroyed by cancellation.
    std::unique_ptr<SecretService, decltype(&g_object_unref)> serviceHolder(service,
                                                                            &g_object_unref);
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> attributes(
        secret_attributes_build(schema(), "service", key.service.c_str(), "account",
                                key.account.c_str(), nullptr),
        &g_hash_table_unref);
    // Loading secrets without SECRET_SEARCH_UNLOCK reads only what is open:
    // a locked keyring reads as nothing, and no unlock prompt appears.
    auto found = co_await GioAsync([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_search(service, schema(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS, c,
                              cb, data);
    });
    GList* items = secret_service_search_finish(service, found.get(), &error);
    g_clear_error(&error);
    std::optional<std::string> text;
    // Takes the first item with readable text. A locked item has no loaded secret and is passed
    // over; after a failed search the list is null and the loop does not run.
    for (GList* item = items; item && !text; item = item->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(item->data));
        if (value) {
            text = validText(secret_value_get_text(value));
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    co_return text;
}

} // namespace aurelune
