/*
 * Turns a typed pairing code into a fixed form and uses it as the HMAC-SHA256 key for proofs that
 * both sides can compute. proof takes the code's bytes as they are, so each side has to pass the
 * same normalised code. verifyServerProof recomputes the server's proof and compares it with the
 * received one; makeNonce supplies 32 random bytes as hex.
 */
#include "remote/ManualPairingProtocol.hpp"

#include "remote/HexEncoding.hpp"
#include "remote/TextRules.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace aurelune::remote::ManualPairingProtocol {

std::optional<std::string> normalizedCode(std::string_view typed) {
    auto upper = icu::UnicodeString::fromUTF8(uppercased(typed));
    std::string kept;
    // Steps by whole code points, so a character stored as two UTF-16 units is examined once.
    for (int32_t i = 0; i < upper.length(); i = upper.moveIndex32(i, 1)) {
        UChar32 c = upper.char32At(i);
        // ICU's White_Space holds U+000B and U+0085, which GLib's test misses.
        if (c == '-' || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            continue;
        }
        // The range test must come before the cast: U+0141 cut down to a char would pass for "A".
        if (c > 0x7f || alphabet.find(static_cast<char>(c)) == std::string_view::npos) {
            return std::nullopt;
        }
        kept += static_cast<char>(c);
        if (kept.size() > codeLength) {
            return std::nullopt;
        }
    }
    if (kept.size() != codeLength) {
        return std::nullopt;
    }
    return kept;
}

std::string proof(std::string_view code, Role role, std::string_view tvId,
                  std::string_view fingerprint, std::string_view nonce,
                  std::optional<std::string_view> token) {
    std::string message;
    message.append(label).append("\n");
    // The role makes the two sides' proofs differ even when all other fields are equal.
    message.append(role == Role::Client ? "client" : "server").append("\n");
    message.append(tvId).append("\n");
    message.append(fingerprint).append("\n");
    message.append(nonce);
    // An empty token still adds its newline, so it gives a different proof from no token.
    if (token) {
        message.append("\n").append(*token);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), code.data(), static_cast<int>(code.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &length)) {
        throw std::runtime_error("HMAC-SHA256 unavailable");
    }
    return hexEncodedBytes(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool verifyServerProof(std::string_view received, std::string_view code, std::string_view tvId,
                       std::string_view fingerprint, std::string_view nonce,
                       std::string_view token) {
    if (!isHexDigitText(received, 64)) {
        return false;
    }
    auto expected = proof(code, Role::Server, tvId, fingerprint, nonce, token);
    // The expected proof is 64 ASCII bytes; a received one written with
    // full-width digits is longer and cannot match.
    if (received.size() != expected.size()) {
        return false;
    }
    // Takes the same time wherever the bytes differ. It reads expected.size() bytes from both,
    // hence the length check before it.
    return CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

std::string makeNonce() {
    unsigned char bytes[32];
    // Any result but 1 means the buffer was not filled with random bytes, so no nonce is made from
    // it.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no secure random source");
    }
    return hexEncodedBytes(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

} // namespace aurelune::remote::ManualPairingProtocol
