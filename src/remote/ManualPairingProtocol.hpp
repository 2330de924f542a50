#pragma once
// Pairing by a typed code: the television shows a short code, the user types
// it here, and each side proves it knows the code without sending it. Pure
// functions; the exchange itself is RemoteClient::pairWithCode.

#include <optional>
#include <string>
#include <string_view>

namespace aurelune::remote::ManualPairingProtocol {

// Digits 2 to 9 and the capitals without I and O.
inline constexpr std::string_view alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::size_t codeLength = 12;

// Names this pairing scheme and its version; the first field of every proof.
// The television application uses the same text.
inline constexpr std::string_view label = "aurelune-pair-code-v1";
static_assert(label.size() == 21);

enum class Role { Client, Server };

// Upper-cases the typed text (full case mapping), drops Unicode white space
// and ASCII hyphens; the rest must be 12 alphabet characters.
std::optional<std::string> normalizedCode(std::string_view typed);

// HMAC-SHA256 under the normalised code of the label, role, id,
// fingerprint, nonce and, when given, the token, joined by line feeds.
std::string proof(std::string_view code, Role role, std::string_view tvId,
                  std::string_view fingerprint, std::string_view nonce,
                  std::optional<std::string_view> token);

// Whether the received text is the television's proof for that exchange.
// Malformed proofs are refused before any HMAC; the comparison takes the
// same time wherever the first difference is.
bool verifyServerProof(std::string_view received, std::string_view code, std::string_view tvId,
                       std::string_view fingerprint, std::string_view nonce,
                       std::string_view token);

// 32 bytes from the system's secure random source, as 64 hex digits.
std::string makeNonce();

} // namespace aurelune::remote::ManualPairingProtocol
