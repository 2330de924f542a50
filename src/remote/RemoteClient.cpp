/*
 * Carries out the HTTPS exchanges with one television. request() is the single way to the network:
 * it builds the address, sends the JSON and throws for anything but a 2xx reply, so the other
 * calls only deal with the body. Both pairing calls end with the television's token, but the QR
 * secret is sent as it stands, whereas a typed code is only used to compute and check proofs.
 */
#include "remote/RemoteClient.hpp"

#include "platform/Text.hpp"
#include "remote/ManualPairingProtocol.hpp"
#include "remote/PrivateAddress.hpp"
#include "remote/RemoteError.hpp"

#include <glib.h>
#include <memory>

namespace aurelune::remote {

namespace {

// Counted in graphemes; a token of any other length is treated as missing.
constexpr std::size_t kTokenLength = 43;

json::Value readReply(const std::string& body) {
    auto value = json::parse(body);
    if (!value) {
        throw RemoteDecodingError();
    }
    return *value;
}

std::optional<std::string> tokenIn(const json::Value& reply) {
    auto token = json::stringAt(reply, "token");
    if (!token || text::graphemeLength(*token) != kTokenLength) {
        return std::nullopt;
    }
    return token;
}

} // namespace

// The pin is read from m_tv because tv has already been moved from. This needs m_tv to stay
// declared before m_http, as members are initialised in that order.
RemoteClient::RemoteClient(Clock& clock, PairedTV tv)
    : m_tv(std::move(tv)), m_http(clock, CertificatePin{m_tv.fingerprint}) {}

std::optional<std::string> RemoteClient::url(const std::string& path) const {
    if (m_tv.host.empty() || m_tv.port < 1 || m_tv.port > 65535) {
        return std::nullopt;
    }
    // A resolver may read "010" as octal 8, so the host is put in plain decimal before it enters
    // the URL.
    auto host = connectAddress(m_tv.host);
    // The temporary pointer frees GLib's string at the end of this statement, once joined has
    // copied it.
    std::string joined(
        std::unique_ptr<char, decltype(&g_free)>(
            g_uri_join(G_URI_FLAGS_NONE, "https", nullptr, host.c_str(),
                       static_cast<int>(m_tv.port), ("/v1/" + path).c_str(), nullptr, nullptr),
            &g_free)
            .get());
    // Parsed only to check the joined text; the parsed form is dropped.
    GUri* parsed = g_uri_parse(joined.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) {
        return std::nullopt;
    }
    g_uri_unref(parsed);
    return joined;
}

// The arguments are taken by value so that they live in the coroutine's frame while it is
// suspended.
Task<std::string> RemoteClient::request(std::string path, json::Value body,
                                        std::optional<std::string> token) {
    auto address = url(path);
    if (!address) {
        throw RemoteError(texts::kInvalidAddress);
    }
    HttpRequest request;
    request.method = "POST";
    request.url = *address;
    request.body = json::dump(body);
    request.contentType = "application/json";
    request.timeoutSeconds = kExchangeSeconds;
    if (token) {
        request.headers.emplace_back("Authorization", "Bearer " + *token);
    }
    auto response = co_await m_http.send(std::move(request));
    // Transport failures and replies without a status are dealt with first, so the lines after
    // them judge a real HTTP status.
    if (!response.error.empty()) {
        throw RemoteTransportError(response.error);
    }
    if (response.status == 0) {
        throw RemoteError(texts::kNoAnswer);
    }
    if (response.status >= 200 && response.status <= 299) {
        co_return std::move(response.body);
    }
    auto reply = json::parse(response.body);
    // A refusal whose body is not JSON, or has no "error" text, is still a refusal: it gets the
    // general text, not a decoding failure.
    if (auto error = reply ? json::stringAt(*reply, "error") : std::nullopt) {
        throw RemoteError(*error);
    }
    throw RemoteError(texts::kCommandRefused);
}

Task<RemoteState> RemoteClient::fetchState(std::string token) {
    auto body = co_await request("state", json::Value::object(), std::move(token));
    co_return RemoteState::decode(body);
}

Task<std::string> RemoteClient::pairWithSecret(std::string secret) {
    json::Value message = json::Value::object();
    message["secret"] = std::move(secret);
    message["name"] = std::string(kClientName);
    // There is no token before pairing, so the request carries no Authorization header.
    auto body = co_await request("pair", std::move(message), std::nullopt);
    // A body that is not JSON throws a decoding failure from readReply; JSON without a usable
    // token ends as an incomplete pairing.
    if (auto token = tokenIn(readReply(body))) {
        co_return *token;
    }
    throw RemoteError(texts::kPairingIncomplete);
}

Task<std::string> RemoteClient::pairWithCode(std::string typedCode) {
    // The code is the HMAC key, so both sides need identical characters: "abcd-efgh-jkmn" becomes
    // "ABCDEFGHJKMN".
    auto code = ManualPairingProtocol::normalizedCode(typedCode);
    if (!code) {
        throw RemoteError(texts::kInvalidCode);
    }
    // Made anew for each attempt and covered by both proofs, which ties the television's answer to
    // this exchange.
    auto nonce = ManualPairingProtocol::makeNonce();
    // The client's proof has no token, as none has been issued yet; the television's proof covers
    // the token it sends.
    auto proof = ManualPairingProtocol::proof(*code, ManualPairingProtocol::Role::Client, m_tv.id,
                                              m_tv.fingerprint, nonce, std::nullopt);
    json::Value message = json::Value::object();
    message["nonce"] = nonce;
    message["proof"] = proof;
    auto body = co_await request("pair-code", std::move(message), std::nullopt);
    auto reply = readReply(body);
    auto token = tokenIn(reply);
    auto serverProof = json::stringAt(reply, "proof");
    // The token is given out only once the television's proof has been verified. A missing token,
    // a missing proof and a wrong proof all end in the same failure.
    if (token && serverProof &&
        ManualPairingProtocol::verifyServerProof(*serverProof, *code, m_tv.id, m_tv.fingerprint,
                                                 nonce, *token)) {
        co_return *token;
    }
    throw RemoteError(texts::kNotAuthenticated);
}

} // namespace aurelune::remote
