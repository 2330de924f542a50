/*
 * Serves HTTPS through libsoup inside the test's own main loop, so replies go out only while that
 * loop runs. Each request is turned into a plain record, stored, then answered by the endpoint's
 * script if there is one, or else by the built-in protocol answers. A reply marked as held pauses
 * the message and keeps it in a list until it is released or the object is destroyed. The pairing
 * proofs, the QR payload and the default answers all read the same public fields, so changing a
 * field in a test changes them together.
 */
#include "support/StandInTelevision.hpp"

#include "remote/ManualPairingProtocol.hpp"

#include <algorithm>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

namespace aurelune::testing {

namespace {

// Computed here on its own, so the client's proofs are checked against a
// second implementation.
std::string hmacHex(const std::string& key, const std::string& message) {
    // SHA-256 fills 32 of these bytes, which gives 64 hex characters. Each byte yields its high
    // half first, so 0xa7 becomes "a7".
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

TelevisionReply jsonReply(int status, const json::Value& body) {
    return TelevisionReply(status, body.dump());
}

} // namespace

// A body that does not parse gives a default value instead of an error, so malformed requests
// still reach the normal refusals.
json::Value TelevisionRequest::json() const {
    auto value = json::parse(body);
    return value ? *value : json::Value();
}

// The pointer is into this request's own map and lasts only as long as the request. The name must
// already be in lowercase, because the lookup is exact.
const std::string* TelevisionRequest::header(const std::string& lowercaseName) const {
    auto it = headers.find(lowercaseName);
    return it == headers.end() ? nullptr : &it->second;
}

StandInTelevision::StandInTelevision(TestCertificate certificate)
    : m_certificate(std::move(certificate)) {
    GError* error = nullptr;
    // Certificate and private key are joined in one PEM text, as GLib needs both to build a
    // certificate that a server can use.
    auto pem = m_certificate.pem();
    GTlsCertificate* tls = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
    if (!tls) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("stand-in television certificate: " + message);
    }
    m_server = soup_server_new("tls-certificate", tls, nullptr);
    // The server's property holds its own reference, so the local one can go.
    g_object_unref(tls);
    // A null path registers the handler for every path, so unknown endpoints are recorded and
    // answered here too.
    soup_server_add_handler(m_server, nullptr, handleCb, this, nullptr);
    g_signal_connect(m_server, "request-started",
                     G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer self) {
                         if (GSocket* socket = soup_server_message_get_socket(message)) {
                             // A connection reused for several requests is listed once for each,
                             // every entry with its own reference, which matches the one unref per
                             // entry in the destructor.
                             static_cast<StandInTelevision*>(self)->m_sockets.push_back(
                                 G_SOCKET(g_object_ref(socket)));
                         }
                     }),
                     this);
    if (!soup_server_listen_local(m_server, 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
                                  &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("stand-in television cannot listen: " + message);
    }
    // Port 0 above let the system choose, so the real port is read back from the listening
    // address.
    GSList* uris = soup_server_get_uris(m_server);
    m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

StandInTelevision::~StandInTelevision() {
    // Requests still held are dropped without an answer; this gives back the reference taken when
    // they were paused.
    for (auto* message : m_held) {
        g_object_unref(message);
    }
    // Closing a TLS connection waits for the peer's closing message, and the
    // peer is a client of this same thread: end the sockets first.
    for (auto* socket : m_sockets) {
        g_socket_shutdown(socket, TRUE, TRUE, nullptr);
        g_object_unref(socket);
    }
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string StandInTelevision::qrPayload(const std::string& host) const {
    // The host comes from the caller, while the port and fingerprint are the real ones of this
    // server.
    json::Value payload = {{"version", 1},     {"host", host},
                           {"port", m_port},   {"fingerprint", m_certificate.sha256},
                           {"secret", secret}, {"deviceId", deviceId},
                           {"name", name}};
    return "aurelune:" + payload.dump();
}

// The key is the pairing code, and the message is five parts joined by newlines: label, role,
// device id, certificate fingerprint and nonce. Order and separators must match the client's
// exactly, or the proofs differ.
std::string StandInTelevision::clientProof(const std::string& nonce) const {
    return hmacHex(code, std::string(remote::ManualPairingProtocol::label) + "\nclient\n" +
                             deviceId + "\n" + m_certificate.sha256 + "\n" + nonce);
}

// The role word keeps this from ever equalling the client's proof input, and the token comes last
// so that the proof also covers what is being issued.
std::string StandInTelevision::serverProof(const std::string& nonce,
                                           const std::string& issuedToken) const {
    return hmacHex(code, std::string(remote::ManualPairingProtocol::label) + "\nserver\n" +
                             deviceId + "\n" + m_certificate.sha256 + "\n" + nonce + "\n" +
                             issuedToken);
}

// The key is the endpoint without "/v1/", such as "pair". A second script for the same endpoint
// replaces the first.
void StandInTelevision::script(const std::string& endpoint, Script answer) {
    m_scripts[endpoint] = std::move(answer);
}

void StandInTelevision::script(const std::string& endpoint, TelevisionReply reply) {
    // The reply is captured by value, so the same answer is given each time.
    m_scripts[endpoint] = [reply](const TelevisionRequest&) { return reply; };
}

std::vector<TelevisionRequest> StandInTelevision::requestsTo(const std::string& endpoint) const {
    std::vector<TelevisionRequest> matching;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(matching),
                 [&](const TelevisionRequest& r) { return r.endpoint == endpoint; });
    return matching;
}

void StandInTelevision::releaseHeld(const TelevisionReply& reply) {
    // The list is emptied before any reply is sent, so each message is released once and a request
    // held later starts a new list.
    for (auto* message : std::exchange(m_held, {})) {
        soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY,
                                         reply.body.data(), reply.body.size());
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
}

bool StandInTelevision::heldPeersGone() const {
    for (auto* message : m_held) {
        GSocket* socket = soup_server_message_get_socket(message);
        // The check does not block. A closed peer makes the socket readable (end of stream), so a
        // zero result means the client is still waiting. A missing or closed socket counts as
        // gone, and with nothing held the answer is true.
        if (socket && !g_socket_is_closed(socket) &&
            g_socket_condition_check(
                socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)) == 0) {
            return false;
        }
    }
    return true;
}

void StandInTelevision::handleCb(SoupServer*, SoupServerMessage* message, const char* path,
                                 GHashTable*, gpointer self) {
    static_cast<StandInTelevision*>(self)->handle(message, path ? path : "");
}

void StandInTelevision::handle(SoupServerMessage* message, const std::string& path) {
    TelevisionRequest request;
    // "/v1/pair" becomes "pair"; a path without that prefix keeps its leading slash.
    request.endpoint = path.starts_with("/v1/") ? path.substr(4) : path;
    request.method = soup_server_message_get_method(message);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* headerName = nullptr;
    const char* headerValue = nullptr;
    while (soup_message_headers_iter_next(&iter, &headerName, &headerValue)) {
        std::string lower(headerName);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        // When a header name is repeated, the last value wins.
        request.headers[lower] = headerValue;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->data) {
        request.body.assign(body->data, static_cast<std::size_t>(body->length));
    }
    // Recorded before an answer is chosen, so refused and held requests are counted as well.
    m_requests.push_back(request);

    // A script replaces the default answer entirely, including its method and token checks.
    auto scripted = m_scripts.find(request.endpoint);
    TelevisionReply reply =
        scripted != m_scripts.end() ? scripted->second(request) : defaultReply(request);
    if (reply.held) {
        soup_server_message_pause(message);
        // The extra reference keeps the paused message alive after this handler returns. The held
        // reply's status, body and headers are not used; the release supplies the answer.
        m_held.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
        return;
    }
    for (const auto& [extraName, extraValue] : reply.headers) {
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     extraName.c_str(), extraValue.c_str());
    }
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    // libsoup copies the body, since the reply is destroyed when this function ends. This call
    // also sets Content-Type, overriding one given among the extra headers.
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
}

bool StandInTelevision::authorised(const TelevisionRequest& request) const {
    const auto* authorization = request.header("authorization");
    return authorization && *authorization == "Bearer " + token;
}

// The method is checked first, so a GET gets 405 even on an unknown endpoint.
TelevisionReply StandInTelevision::defaultReply(const TelevisionRequest& request) const {
    if (request.method != "POST") {
        return jsonReply(405, {{"error", "Méthode refusée."}});
    }
    auto body = request.json();
    if (request.endpoint == "pair") {
        // A missing secret compares as an empty optional, which equals no string, so it is refused
        // like a wrong one.
        if (json::stringAt(body, "secret") != secret) {
            return jsonReply(403, {{"error", "Code QR expiré."}});
        }
        return jsonReply(200, {{"token", token}});
    }
    if (request.endpoint == "pair-code") {
        // A missing nonce counts as empty text, and the proof must still match for it.
        auto nonce = json::stringAt(body, "nonce").value_or("");
        if (json::stringAt(body, "proof") != clientProof(nonce)) {
            return jsonReply(403, {{"error", "Code incorrect."}});
        }
        return jsonReply(200, {{"token", token}, {"proof", serverProof(nonce, token)}});
    }
    if (request.endpoint == "state") {
        return authorised(request) ? jsonReply(200, state)
                                   : jsonReply(401, {{"error", "Jeton refusé."}});
    }
    if (request.endpoint == "play") {
        return authorised(request) ? jsonReply(200, json::Value::object())
                                   : jsonReply(401, {{"error", "Jeton refusé."}});
    }
    return jsonReply(404, {{"error", "Inconnu."}});
}

} // namespace aurelune::testing
