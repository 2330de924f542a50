/*
 * Saves and reads the televisions' tokens through the secret store; key() leads all three calls to
 * the same item.
 */
#include "remote/RemoteKeychain.hpp"

#include "remote/RemoteError.hpp"

namespace aurelune::remote {

Task<void> RemoteKeychain::saveToken(std::string token, std::string tvId) {
    // Must come before the store: both use the same key, so clearing afterwards would remove the
    // new token.
    co_await m_store.clear(key(tvId));
    bool stored = co_await m_store.store(key(tvId), label(tvId), std::move(token));
    if (!stored) {
        throw RemoteError(texts::kCannotSave);
    }
}

Task<std::optional<std::string>> RemoteKeychain::token(std::string tvId) {
    co_return co_await m_store.lookup(key(tvId));
}

Task<std::optional<std::string>> RemoteKeychain::tokenIfUnlocked(std::string tvId) {
    co_return co_await m_store.lookupIfUnlocked(key(tvId));
}

} // namespace aurelune::remote
