#include "player/model/LivePlaybackRecovery.hpp"

namespace aurelune {

namespace {
constexpr int lastAttempt = 2;
constexpr int lastAlternate = 2;
} // namespace

bool LivePlaybackRecovery::reconnect() {
    // The third failure on a source moves to the first alternate over HLS.
    if (attempt >= lastAttempt) {
        alternate = 1;
        useHls = true;
        attempt = lastAttempt;
        return true;
    }
    attempt += 1;
    useHls = attempt == lastAttempt;
    return true;
}

bool LivePlaybackRecovery::nextAlternate() {
    if (alternate >= lastAlternate) {
        return false;
    }
    alternate += 1;
    useHls = true;
    attempt = lastAttempt;
    return true;
}

bool LivePlaybackRecovery::decide(std::optional<std::int64_t> http, bool policy,
                                  bool livePlayed) {
    if (policy) {
        return false;
    }
    if (http == 401 || http == 429) {
        return false; // not allowed, or too many streams: trying again cannot help
    }
    if (http == 403) {
        // A refusal after pictures is most often an expired upstream token,
        // which a reconnect renews; before any picture the source refuses us.
        return alternate == 0 && livePlayed ? reconnect() : nextAlternate();
    }
    if (http == 404 || http == 410) {
        return nextAlternate();
    }
    if (alternate == 0) {
        return reconnect();
    }
    if (alternate == 1) {
        return nextAlternate();
    }
    return false;
}

} // namespace aurelune
