#pragma once
// The televisions' access tokens, one secret per television id, in the
// desktop's secret store (the login keyring). Never kept anywhere else.

#include "platform/SecretStore.hpp"
#include "platform/Task.hpp"

#include <optional>
#include <string>

namespace aurelune::remote {

class RemoteKeychain {
public:
    static constexpr const char* kService = "org.aurelune.Aurelune.television";

    explicit RemoteKeychain(SecretStore& store) : m_store(store) {}

    // Replaces the television's token: the old item goes first, whatever
    // happens next. Throws RemoteError "Impossible d’enregistrer cette
    // télévision." when the store refuses the new one.
    Task<void> saveToken(std::string token, std::string tvId);
    // The token, unlocking the keyring if it must (a prompt may show).
    Task<std::optional<std::string>> token(std::string tvId);
    // The token only if its keyring is open: for the background poll,
    // which must never raise a prompt.
    Task<std::optional<std::string>> tokenIfUnlocked(std::string tvId);

    static SecretKey key(const std::string& tvId) { return SecretKey{kService, tvId}; }
    static std::string label(const std::string& tvId) { return "Aurelune : télévision " + tvId; }

private:
    SecretStore& m_store;
};

} // namespace aurelune::remote
