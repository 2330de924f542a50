#pragma once
// HTTP requests on libsoup 3, awaited from tasks. Each request has a time-out
// for the whole exchange, reading the reply included (libsoup's own time-out
// is per I/O step), and a limit on the reply's size. Redirects are never
// followed: a 3xx is an answer like any other non-2xx, so headers meant for
// one host never reach another. Cancelling the awaiting task cancels the
// request.

#include "platform/Clock.hpp"
#include "platform/Task.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupSession SoupSession;

namespace aurelune {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::string contentType;
    double timeoutSeconds = 60;
    // A longer reply fails the request instead of growing without bound.
    std::size_t maxBodyBytes = 1 << 20;
};

struct HttpResponse {
    int status = 0;  // 0 when no HTTP answer came
    std::string body;
    std::string error;  // empty on a transport success
    bool timedOut = false;
    bool tooLarge = false;  // the reply went past the request's limit

    bool answered() const { return status > 0 && error.empty(); }
};

// A client that talks to one outside peer whose certificate is known in
// advance: only a leaf certificate whose SHA-256 (of its DER form, lowercase
// hex) equals `certificateSha256` is accepted, whoever signed it and whatever
// name or dates it carries. No system trust, no proxy, no content decoding.
struct CertificatePin {
    std::string certificateSha256;
    unsigned ioTimeoutSeconds = 15;
};

class HttpClient {
public:
    enum class Proxy { System, None };

    // Sessions that only talk to the loopback backend use no proxy resolver.
    HttpClient(Clock& clock, Proxy proxy);
    // Trusts only the certificates of a PEM file (an absolute path) instead
    // of the system's; an unreadable file trusts nothing.
    HttpClient(Clock& clock, Proxy proxy, const std::string& trustedCertificatesFile);
    // A pinned client. Tasks still waiting on it when it goes are dropped
    // with it, never resumed: nothing of a torn-down pinned session answers.
    HttpClient(Clock& clock, CertificatePin pin);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Task<HttpResponse> send(HttpRequest request);

    // True when a header name or value could be sent as it is (no control
    // characters, no line breaks).
    static bool isValidHeader(const std::string& name, const std::string& value);

    // Expires with the client, for tasks that keep it across suspensions.
    std::weak_ptr<void> lifetime() const { return m_alive; }

private:
    class Exchange;
    Clock& m_clock;
    SoupSession* m_session;
    std::optional<CertificatePin> m_pin;
    // The exchanges of a pinned client, to drop their tasks with it.
    std::vector<std::weak_ptr<void>> m_inFlight;
    // Requests still in flight when the client goes complete later, from
    // the main loop; they may touch the clock only while this lives.
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
};

} // namespace aurelune
