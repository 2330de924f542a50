#pragma once
// The update feed: a JSON object whose "items" each offer one build of the
// bundle: "version" (the build), "displayVersion", "url" (https only),
// "length" (bytes) and "signature" (base64 Ed25519 over the archive).

#include "platform/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace aurelune {

struct UpdateItem {
    std::string version;
    std::string displayVersion;
    std::string url;
    std::uint64_t length = 0;
    std::string signature;
};

class UpdateFeed {
public:
    // Archives larger than this are never fetched.
    static constexpr std::uint64_t kMaximumArchiveBytes = 512ull << 20;
    static constexpr std::size_t kMaximumFeedBytes = 1 << 20;

    struct UpToDate {};
    struct Failure {
        std::string reason;
    };
    using Choice = std::variant<UpToDate, UpdateItem, Failure>;

    // The newest item whose build is above `installedBuild`. A feed that is
    // not JSON, or a newest item that is malformed or not on https, fails.
    static Choice choose(const std::string& feedText, const std::string& installedBuild);

    // Dotted numbers compared part by part: "1.10" is above "1.9". Non-digit
    // text makes a version unreadable (nullopt).
    static std::optional<int> compareVersions(const std::string& a, const std::string& b);
};

} // namespace aurelune
