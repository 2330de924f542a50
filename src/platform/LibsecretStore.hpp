#pragma once
// The secret store on the desktop's Secret Service (GNOME Keyring and
// the like), through libsecret. Without a session bus or a secret service,
// stores fail and reads give nothing: there is no plain-text fallback.

#include "platform/SecretStore.hpp"

namespace aurelune {

class LibsecretStore final : public SecretStore {
public:
    Task<bool> store(SecretKey key, std::string label, std::string secret) override;
    Task<bool> clear(SecretKey key) override;
    Task<std::optional<std::string>> lookup(SecretKey key) override;
    Task<std::optional<std::string>> lookupIfUnlocked(SecretKey key) override;
};

} // namespace aurelune
