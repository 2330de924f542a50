/*
 * Turns the text of a QR code into a checked PairingCode, and that into the PairedTV to store.
 * Parsing goes through three stages: prefix and length, JSON shape, then field rules. Each stage
 * throws its own failure, and the object is filled only after the last one.
 */
#include "remote/PairingCode.hpp"

#include "platform/Json.hpp"
#include "platform/Text.hpp"
#include "remote/PrivateAddress.hpp"
#include "remote/RemoteError.hpp"
#include "remote/TextRules.hpp"

namespace aurelune::remote {

PairingCode PairingCode::parse(std::string_view payload) {
    // The length is counted in graphemes and includes the nine characters of the prefix; exactly
    // 4096 still passes.
    if (!payload.starts_with(kPairingPayloadPrefix) ||
        text::graphemeLength(payload) > kMaxPayloadLength) {
        throw RemoteError(texts::kNotOurCode);
    }
    auto value = json::parse(payload.substr(kPairingPayloadPrefix.size()));
    if (!value || !value->is_object()) {
        throw RemoteDecodingError();
    }
    auto version = json::integerAt(*value, "version");
    auto host = json::stringAt(*value, "host");
    auto port = json::integerAt(*value, "port");
    auto fingerprint = json::stringAt(*value, "fingerprint");
    auto secret = json::stringAt(*value, "secret");
    auto deviceId = json::stringAt(*value, "deviceId");
    auto name = json::stringAt(*value, "name");
    if (!version || !host || !port || !fingerprint || !secret || !deviceId || !name) {
        throw RemoteDecodingError();
    }

    auto address = readDottedQuad(*host);
    std::size_t deviceIdLength = text::graphemeLength(*deviceId);
    bool valid = address && isPrivateIpv4(*address) && *version == 1 && *port >= 1 &&
                 *port <= 65535 && isHexDigitText(*fingerprint, 64) &&
                 text::graphemeLength(*secret) == 43 && !hasInvalidIdentifierCharacter(*secret) &&
                 deviceIdLength >= 1 && deviceIdLength <= 64;
    if (!valid) {
        throw RemoteError(texts::kInvalidCode);
    }

    PairingCode code;
    code.m_version = *version;
    code.m_host = std::move(*host);
    code.m_port = *port;
    code.m_fingerprint = std::move(*fingerprint);
    code.m_secret = std::move(*secret);
    code.m_deviceId = std::move(*deviceId);
    code.m_name = std::move(*name);
    return code;
}

PairedTV PairingCode::pairedTV() const {
    // Lower case is the stored form of a fingerprint; fingerprint() still gives it as received.
    return PairedTV{m_deviceId, m_name, m_host, m_port, lowercased(m_fingerprint)};
}

} // namespace aurelune::remote
