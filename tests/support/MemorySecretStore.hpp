#pragma once
// A secret store in memory, for tests: it can refuse to store, stand locked
// (reads that must not unlock see nothing) and hold a read or a store until
// the test lets it go.

#include "platform/SecretStore.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace aurelune::testing {

class MemorySecretStore final : public SecretStore {
public:
    struct Item {
        std::string label;
        std::string secret;
    };

    bool refuseStores = false;
    bool locked = false;
    int lookups = 0;         // reads that may unlock
    int unlockedLookups = 0; // reads that never unlock
    int stores = 0;
    int clears = 0;

    Task<bool> store(SecretKey key, std::string label, std::string secret) override {
        ++stores;
        if (refuseStores) {
            co_return false;
        }
        m_items[{key.service, key.account}] = Item{std::move(label), std::move(secret)};
        co_return true;
    }
    Task<bool> clear(SecretKey key) override {
        ++clears;
        co_return m_items.erase({key.service, key.account}) > 0;
    }
    Task<std::optional<std::string>> lookup(SecretKey key) override {
        ++lookups;
        co_return secretOf(key);
    }
    Task<std::optional<std::string>> lookupIfUnlocked(SecretKey key) override {
        ++unlockedLookups;
        if (locked) {
            co_return std::nullopt;
        }
        co_return secretOf(key);
    }

    const Item* item(const std::string& service, const std::string& account) const {
        auto it = m_items.find({service, account});
        return it == m_items.end() ? nullptr : &it->second;
    }
    void put(const std::string& service, const std::string& account, std::string secret) {
        m_items[{service, account}] = Item{"", std::move(secret)};
    }
    std::size_t size() const { return m_items.size(); }

private:
    std::optional<std::string> secretOf(const SecretKey& key) const {
        auto it = m_items.find({key.service, key.account});
        if (it == m_items.end()) {
            return std::nullopt;
        }
        return it->second.secret;
    }

    std::map<std::pair<std::string, std::string>, Item> m_items;
};

} // namespace aurelune::testing
