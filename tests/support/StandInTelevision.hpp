#pragma once
// A television for the remote's tests: HTTPS on 127.0.0.1 (a port the system
// picks) with a certificate made at test start, the four endpoints of the
// television protocol, and a record of every request. Each endpoint can be
// scripted to answer otherwise, to hold its reply or to stay silent.

#include "platform/Json.hpp"
#include "support/TestCertificates.hpp"

#include <functional>
#include <libsoup/soup.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace aurelune::testing {

struct TelevisionRequest {
    std::string endpoint; // "pair", "pair-code", "state", "play" or any other path
    std::string method;
    std::map<std::string, std::string> headers; // names in lowercase
    std::string body;

    json::Value json() const;
    const std::string* header(const std::string& lowercaseName) const;
};

struct TelevisionReply {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    TelevisionReply(int status_ = 200, std::string body_ = {}, bool held_ = false,
                    Headers headers_ = {})
        : status(status_), body(std::move(body_)), held(held_), headers(std::move(headers_)) {}

    int status;
    std::string body;
    bool held; // never answered unless released
    Headers headers;
};

class StandInTelevision {
public:
    explicit StandInTelevision(
        TestCertificate certificate = makeSelfSignedCertificate("other-host"));
    ~StandInTelevision();
    StandInTelevision(const StandInTelevision&) = delete;
    StandInTelevision& operator=(const StandInTelevision&) = delete;

    std::string host() const { return "127.0.0.1"; }
    int port() const { return m_port; }
    const std::string& fingerprint() const { return m_certificate.sha256; }

    // Who the television is, and what it expects and gives.
    std::string deviceId = "tv-salon-01";
    std::string name = "TV du salon";
    std::string secret = "s3cr3t_QR-0123456789abcdefghijklmnopqrstuvw";
    std::string code = "ABCDEFGHJKLM";
    std::string token = "tok_0123456789abcdefghijklmnopqrstuvwxyz-AB";
    json::Value state = {
        {"name", "TV du salon"}, {"inputId", "home"}, {"canType", false}, {"sensitive", false}};

    // The QR payload this television shows, naming `host` as its address.
    std::string qrPayload(const std::string& host) const;
    // The proofs the pairing code exchange expects and gives.
    std::string clientProof(const std::string& nonce) const;
    std::string serverProof(const std::string& nonce, const std::string& issuedToken) const;

    using Script = std::function<TelevisionReply(const TelevisionRequest&)>;
    void script(const std::string& endpoint, Script answer);
    void script(const std::string& endpoint, TelevisionReply reply);
    void unscript(const std::string& endpoint) { m_scripts.erase(endpoint); }

    const std::vector<TelevisionRequest>& requests() const { return m_requests; }
    std::vector<TelevisionRequest> requestsTo(const std::string& endpoint) const;

    int heldReplies() const { return static_cast<int>(m_held.size()); }
    // Answers every held request.
    void releaseHeld(const TelevisionReply& reply);
    // Whether the peer of every held request has closed its connection (or
    // sent something more, which a waiting client never does).
    bool heldPeersGone() const;

private:
    static void handleCb(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer self);
    void handle(SoupServerMessage* message, const std::string& path);
    TelevisionReply defaultReply(const TelevisionRequest& request) const;
    bool authorised(const TelevisionRequest& request) const;

    TestCertificate m_certificate;
    SoupServer* m_server = nullptr;
    int m_port = 0;
    std::vector<TelevisionRequest> m_requests;
    std::map<std::string, Script> m_scripts;
    std::vector<SoupServerMessage*> m_held;
    std::vector<GSocket*> m_sockets;  // of every connection that sent a request
};

} // namespace aurelune::testing
