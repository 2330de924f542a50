#pragma once
// Talks to one television over HTTPS: JSON POSTs under "/v1/", on a
// connection accepted only when the television's certificate is the one
// pinned for it. Every failure is thrown as a RemoteFailure; destroying the
// client drops the tasks still waiting on it.

#include "platform/Clock.hpp"
#include "platform/HttpClient.hpp"
#include "platform/Json.hpp"
#include "platform/Task.hpp"
#include "remote/PairedTV.hpp"
#include "remote/RemoteState.hpp"

#include <optional>
#include <string>

namespace aurelune::remote {

class RemoteClient {
public:
    RemoteClient(Clock& clock, PairedTV tv);
    RemoteClient(const RemoteClient&) = delete;
    RemoteClient& operator=(const RemoteClient&) = delete;

    const PairedTV& tv() const { return m_tv; }

    // POSTs the body to "/v1/<path>"; gives the body of a 2xx reply.
    Task<std::string> request(std::string path, json::Value body, std::optional<std::string> token);
    Task<RemoteState> fetchState(std::string token);
    // Pairs with the secret of a QR payload; gives the television's token.
    Task<std::string> pairWithSecret(std::string secret);
    // Pairs with a code typed by the user; the code itself never travels.
    Task<std::string> pairWithCode(std::string typedCode);

    // The name this computer gives itself when pairing; the television
    // application expects it as it stands.
    static constexpr const char* kClientName = "Aurelune Mac";
    static constexpr double kExchangeSeconds = 20;

private:
    std::optional<std::string> url(const std::string& path) const;

    PairedTV m_tv;
    HttpClient m_http;
};

} // namespace aurelune::remote
