#pragma once
// The pairing payload a television shows as a QR code: "aurelune:" followed
// by a JSON object naming the television and a one-time secret.

#include "remote/PairedTV.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace aurelune::remote {

// Marks a pairing payload; the photo reader picks the first code that has it.
inline constexpr std::string_view kPairingPayloadPrefix = "aurelune:";
inline constexpr std::size_t kMaxPayloadLength = 4096;

class PairingCode {
public:
    // Throws RemoteError "Ce code ne vient pas d’Aurelune." for a payload too
    // long or without the prefix, RemoteDecodingError when the rest is not
    // the JSON object, and RemoteError "Code d’association invalide." when a
    // field breaks its rule. The secret never appears in any error.
    static PairingCode parse(std::string_view payload);

    // What is paired and stored: the secret and version are not kept.
    PairedTV pairedTV() const;

    std::int64_t version() const { return m_version; }
    const std::string& host() const { return m_host; }
    std::int64_t port() const { return m_port; }
    const std::string& fingerprint() const { return m_fingerprint; }
    const std::string& secret() const { return m_secret; }
    const std::string& deviceId() const { return m_deviceId; }
    const std::string& name() const { return m_name; }

private:
    PairingCode() = default;

    std::int64_t m_version = 0;
    std::string m_host;
    std::int64_t m_port = 0;
    std::string m_fingerprint;
    std::string m_secret;
    std::string m_deviceId;
    std::string m_name;
};

} // namespace aurelune::remote
