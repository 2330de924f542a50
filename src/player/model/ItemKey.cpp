/*
 * Checks the form of item keys: the prefix picks a rule, and the whole remainder must satisfy it.
 */
#include "player/model/ItemKey.hpp"

#include <algorithm>

namespace aurelune {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}
bool isReplayChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' ||
           c == '-';
}

bool allDigits(std::string_view text) {
    // all_of is true for an empty range, so without the first test a bare "film:" would pass.
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Shortens `key` only on a match, which lets callers try one prefix after another on the same
// view.
bool takePrefix(std::string_view& key, std::string_view prefix) {
    if (!key.starts_with(prefix)) {
        return false;
    }
    key.remove_prefix(prefix.size());
    return true;
}

} // namespace

// Written by hand rather than with std::regex: libstdc++'s matcher recurses
// per character and overflows the stack on long outside input.
bool isValidItemKey(std::string_view key) {
    if (takePrefix(key, "film:") || takePrefix(key, "live:")) {
        return allDigits(key);
    }
    if (takePrefix(key, "serie:")) {
        auto colon = key.find(':');
        // "serie:12:3" splits into "12" and "3"; "serie:12:3:4" fails because the second part
        // keeps a colon.
        return colon != std::string_view::npos && allDigits(key.substr(0, colon)) &&
               allDigits(key.substr(colon + 1));
    }
    if (takePrefix(key, "download:")) {
        return key.size() == 32 && std::all_of(key.begin(), key.end(), isLowerHex);
    }
    if (takePrefix(key, "replay:")) {
        // The limit of 180 excludes the prefix, already removed here.
        return !key.empty() && key.size() <= 180 &&
               std::all_of(key.begin(), key.end(), isReplayChar);
    }
    return false;
}

bool isLiveChannelKey(std::string_view key) {
    return takePrefix(key, "live:") && allDigits(key);
}

} // namespace aurelune
