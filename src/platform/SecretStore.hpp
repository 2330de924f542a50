#pragma once
// Secrets kept by the desktop's secret service, one per (service, account).
// Calls are asynchronous: unlocking a keyring may show a prompt, and a
// window must not freeze meanwhile.

#include "platform/Task.hpp"

#include <optional>
#include <string>

namespace aurelune {

struct SecretKey {
    std::string service;
    std::string account;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Stores into the default collection; false when the store refuses.
    virtual Task<bool> store(SecretKey key, std::string label, std::string secret) = 0;
    // Removes the item if there is one; true when one was removed.
    virtual Task<bool> clear(SecretKey key) = 0;
    // Reads the item, unlocking its keyring if needed (this may prompt).
    virtual Task<std::optional<std::string>> lookup(SecretKey key) = 0;
    // Reads the item only where it is already unlocked: never prompts.
    virtual Task<std::optional<std::string>> lookupIfUnlocked(SecretKey key) = 0;
};

} // namespace aurelune
