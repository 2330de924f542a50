#pragma once
// The failures of the television remote. Each carries the text the user is
// shown: what() is that text, unchanged. RemoteError is the feature's own
// refusal; transport and decoding failures are told apart so that callers
// and tests can tell what went wrong, but they are shown the same way.

#include <stdexcept>
#include <string>

namespace aurelune::remote {

class RemoteFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refusal of the remote itself, or a television's own "error" text.
class RemoteError final : public RemoteFailure {
public:
    using RemoteFailure::RemoteFailure;
};

// No exchange: no route, refused, timed out, a certificate that is not the pinned one.
class RemoteTransportError final : public RemoteFailure {
public:
    using RemoteFailure::RemoteFailure;
};

// An answer or payload that is not in the expected form. Its text is fixed:
// a parser's own message would quote the input, and a QR payload holds a secret.
class RemoteDecodingError final : public RemoteFailure {
public:
    RemoteDecodingError();
};

namespace texts {
inline constexpr const char* kNotOurCode = "Ce code ne vient pas d’Aurelune.";
inline constexpr const char* kInvalidCode = "Code d’association invalide.";
inline constexpr const char* kInvalidAddress = "Adresse TV invalide.";
inline constexpr const char* kNoAnswer = "La télévision ne répond pas.";
inline constexpr const char* kCommandRefused = "Commande refusée par la télévision.";
inline constexpr const char* kPairingIncomplete = "Association incomplète.";
inline constexpr const char* kNotAuthenticated =
    "La TV n’a pas pu être authentifiée. Vérifiez le code affiché sur votre télévision.";
inline constexpr const char* kCannotSave = "Impossible d’enregistrer cette télévision.";
inline constexpr const char* kUnexpectedData = "Les données reçues ne sont pas au format attendu.";
} // namespace texts

} // namespace aurelune::remote
