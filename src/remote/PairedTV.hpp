#pragma once
// A paired television, or one that discovery found pairable. Within the
// remote a television is identified by its id alone.

#include "platform/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace aurelune::remote {

struct PairedTV {
    std::string id; // device id; also the token store's account
    std::string name;
    std::string host; // as received: a ".local" name or a private IPv4 address
    std::int64_t port = 0;
    std::string fingerprint; // SHA-256 of the leaf certificate, 64 lowercase hex digits

    bool operator==(const PairedTV&) const = default;

    // The stored form: an object with the five keys.
    json::Value toJson() const;
    // All five keys with their types, or nothing; other keys are ignored.
    static std::optional<PairedTV> fromJson(const json::Value& value);
};

} // namespace aurelune::remote
