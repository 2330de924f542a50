/*
 * Sends one HTTP request and gathers its reply while the calling task is suspended. send() awaits
 * an Exchange, which builds the message, arms the time-out and starts the send; sentCb takes the
 * status and stream, then readNext and readCb alternate until an empty read, an error or the size
 * limit. These paths end in Operation::finish(), which resumes the task. The Operation is shared
 * by the awaiter and the pending callback, while the timer, the abort handler and the client's
 * list refer to it weakly. Pinned clients also check the peer's certificate at every handshake.
 */
#include "platform/HttpClient.hpp"

#include "platform/SoupRequestMessage.hpp"

#include <libsoup/soup.h>
#include <openssl/evp.h>

#include <algorithm>

namespace aurelune {

namespace {

constexpr gsize kReadChunk = 64 * 1024;

// Lowercase hex SHA-256 of the certificate's DER form; empty without one.
std::string certificateSha256(GTlsCertificate* certificate) {
    if (!certificate) {
        return {};
    }
    GByteArray* der = nullptr;
    g_object_get(certificate, "certificate", &der, nullptr);
    if (!der) {
        return {};
    }
    std::string hex;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (der->len > 0 &&
        EVP_Digest(der->data, der->len, digest, &length, EVP_sha256(), nullptr) == 1) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // Each byte gives two digits, high half first: 0xAF becomes "af", so a SHA-256 of 32 bytes
        // makes 64 characters.
        for (unsigned int i = 0; i < length; ++i) {
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 0x0f];
        }
    }
    g_byte_array_unref(der);
    return hex;
}

// An empty pin matches nothing. Without that test it would equal the empty string
// certificateSha256 gives for a missing certificate or a failed digest. The comparison is exact,
// so the pin must already be lowercase.
bool matchesPin(GTlsCertificate* certificate, const std::string& pin) {
    return !pin.empty() && certificateSha256(certificate) == pin;
}

// State of one exchange. Callbacks reach it through CallbackData, so it outlives a dropped
// coroutine frame until the last pending call has reported back.
struct Operation {
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> handle;
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    GInputStream* body = nullptr;
    std::size_t maxBodyBytes = 0;
    Clock* clock = nullptr;
    std::weak_ptr<char> clientAlive;  // the clock outlives the client, not its requests
    TimerId timer = 0;
    bool timedOut = false;
    bool completed = false;
    std::string pin;  // empty: not pinned
    HttpResponse response;

    ~Operation() {
        cancelTimer();
        if (message) {
            // The session may still hold the message, and its handlers carry a raw pointer to this
            // operation, so they go before the operation does.
            g_signal_handlers_disconnect_by_data(message, this);
        }
        g_clear_object(&body);
        g_clear_object(&message);
        g_clear_object(&cancellable);
    }

    void cancelTimer() {
        if (clock && !clientAlive.expired()) {
            clock->cancel(timer);
        }
        timer = 0;
    }

    // Wipes the status and any partial body, so a reply that breaks off after a 200 still reads as
    // unanswered. The flags timedOut and tooLarge stay as the caller set them.
    void fail(std::string error) {
        response.status = 0;
        response.body.clear();
        response.error = std::move(error);
        finish();
    }

    // Takes ownership of error. The time-out works by cancelling the call, so GIO reports a plain
    // cancellation; timedOut tells the two apart and selects the message.
    void failWith(GError* error) {
        response.timedOut = timedOut;
        fail(timedOut ? std::string("délai dépassé") : std::string(error->message));
        g_error_free(error);
    }

    void finish() {
        cancelTimer();
        // Dropping the stream of an unfinished reply closes its connection.
        g_clear_object(&body);
        // Set before resuming, because the resumed task may destroy the client, whose destructor
        // passes over completed operations.
        completed = true;
        if (state && handle) {
            state->resumeOrDrop(handle);
        }
    }
};

gboolean acceptCertificateCb(SoupMessage*, GTlsCertificate* certificate, GTlsCertificateFlags,
                             gpointer data) {
    return matchesPin(certificate, static_cast<Operation*>(data)->pin);
}

// A resumed TLS session never asks accept-certificate, and glib-networking
// resumes across sessions: every handshake's peer must match as well.
void networkEventCb(SoupMessage*, GSocketClientEvent event, GIOStream* connection,
                    gpointer data) {
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKED) {
        return;
    }
    auto* operation = static_cast<Operation*>(data);
    GTlsCertificate* peer =
        G_IS_TLS_CONNECTION(connection)
            ? g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(connection))
            : nullptr;
    if (!matchesPin(peer, operation->pin)) {
        g_cancellable_cancel(operation->cancellable);
    }
}

struct CallbackData {
    std::shared_ptr<Operation> operation;
};

void readNext(std::unique_ptr<CallbackData> data);

void readCb(GObject* source, GAsyncResult* result, gpointer raw) {
    std::unique_ptr<CallbackData> data(static_cast<CallbackData*>(raw));
    auto& operation = *data->operation;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (error) {
        operation.failWith(error);
        return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
        g_bytes_unref(bytes);
        operation.finish();
        return;
    }
    operation.response.body.append(chunk, size);
    g_bytes_unref(bytes);
    if (operation.response.body.size() > operation.maxBodyBytes) {
        operation.response.tooLarge = true;
        operation.fail("réponse trop longue");
        return;
    }
    readNext(std::move(data));
}

// readCb lets the body through only up to the limit, so room is at least 1. With a limit of 1,000
// and 900 bytes held, it asks for 101: receiving all 101 makes 1,001 and fails the request, while
// a body of exactly 1,000 passes.
void readNext(std::unique_ptr<CallbackData> data) {
    auto& operation = *data->operation;
    // One byte past the limit is enough to know it was passed.
    gsize room = operation.maxBodyBytes + 1 - operation.response.body.size();
    g_input_stream_read_bytes_async(operation.body, std::min(room, kReadChunk),
                                    G_PRIORITY_DEFAULT, operation.cancellable, readCb,
                                    data.release());
}

void sentCb(GObject* source, GAsyncResult* result, gpointer raw) {
    std::unique_ptr<CallbackData> data(static_cast<CallbackData*>(raw));
    auto& operation = *data->operation;
    GError* error = nullptr;
    operation.body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (error) {
        operation.failWith(error);
        return;
    }
    operation.response.status = static_cast<int>(soup_message_get_status(operation.message));
    readNext(std::move(data));
}

// Accepts the characters HTTP allows in a header name: visible ASCII without separators. Space,
// control characters, DEL and bytes from 128 up are refused; "X-Id" passes and "X:Id" fails at the
// colon.
bool isTokenChar(unsigned char c) {
    return c > 32 && c < 127 && c != ':' && c != '(' && c != ')' && c != ',' && c != ';' &&
           c != '<' && c != '>' && c != '@' && c != '[' && c != ']' && c != '\\' && c != '"' &&
           c != '/' && c != '?' && c != '=' && c != '{' && c != '}';
}

} // namespace

class HttpClient::Exchange {
public:
    Exchange(HttpClient& client, HttpRequest request)
        : m_client(client), m_request(std::move(request)) {}

    bool await_ready() {
        m_operation = std::make_shared<Operation>();
        m_operation->clock = &m_client.m_clock;
        m_operation->clientAlive = m_client.m_alive;
        m_operation->maxBodyBytes = m_request.maxBodyBytes;
        m_operation->message = newSoupRequestMessage(m_request, m_operation->response.error);
        // Returning true skips the suspension, so await_resume hands out the response with status
        // 0 and the error as newSoupRequestMessage left it.
        if (!m_operation->message) {
            return true;
        }
        if (m_client.m_pin) {
            auto* operation = m_operation.get();
            operation->pin = m_client.m_pin->certificateSha256;
            g_signal_connect(operation->message, "accept-certificate",
                             G_CALLBACK(acceptCertificateCb), operation);
            g_signal_connect(operation->message, "network-event", G_CALLBACK(networkEventCb),
                             operation);
        }
        return false;
    }

    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        auto operation = m_operation;
        operation->state = h.promise().state;
        operation->handle = h;
        // Weak, so neither the timer nor the abort handler prolongs the operation; a strong
        // reference in the abort handler would also close a cycle with operation->state.
        std::weak_ptr<Operation> weak = operation;
        operation->timer = m_client.m_clock.schedule(m_request.timeoutSeconds, [weak] {
            if (auto op = weak.lock(); op && !op->completed) {
                // Marked before the cancel, so that failWith finds it when the cancelled call
                // reports its error.
                op->timedOut = true;
                g_cancellable_cancel(op->cancellable);
            }
        });
        // A cancelled task is dropped at once; the late callback only finds
        // the operation (kept alive by its own data), never the frame.
        operation->state->setAbort([weak] {
            if (auto op = weak.lock()) {
                op->handle = {};
                g_cancellable_cancel(op->cancellable);
            }
        });
        if (m_client.m_pin) {
            auto& inFlight = m_client.m_inFlight;
            std::erase_if(inFlight, [](const auto& w) { return w.expired(); });
            inFlight.push_back(weak);
        }
        soup_session_send_async(m_client.m_session, operation->message, G_PRIORITY_DEFAULT,
                                operation->cancellable, sentCb, new CallbackData{operation});
    }

    // Reads only the operation and never the client, which may already be gone when a late reply
    // of an unpinned client resumes the task.
    HttpResponse await_resume() { return std::move(m_operation->response); }

private:
    HttpClient& m_client;
    HttpRequest m_request;
    std::shared_ptr<Operation> m_operation;
};

HttpClient::HttpClient(Clock& clock, Proxy proxy) : m_clock(clock) {
    if (proxy == Proxy::None) {
        m_session = soup_session_new_with_options("proxy-resolver", nullptr, "timeout", 0U,
                                                  "idle-timeout", 30U, nullptr);
    } else {
        m_session = soup_session_new_with_options("timeout", 0U, nullptr);
    }
}

HttpClient::HttpClient(Clock& clock, Proxy proxy, const std::string& trustedCertificatesFile)
    : HttpClient(clock, proxy) {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(trustedCertificatesFile.c_str(), &error);
    if (error) {
        g_error_free(error);
    }
    // Without a database every certificate goes to accept-certificate,
    // which nobody answers: nothing is trusted.
    soup_session_set_tls_database(m_session, database);
    g_clear_object(&database);
}

HttpClient::HttpClient(Clock& clock, CertificatePin pin) : m_clock(clock), m_pin(std::move(pin)) {
    auto& sha256 = m_pin->certificateSha256;
    std::transform(sha256.begin(), sha256.end(), sha256.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    m_session = soup_session_new_with_options("proxy-resolver", nullptr, "timeout",
                                              m_pin->ioTimeoutSeconds, "idle-timeout", 30U,
                                              nullptr);
    // With a database, a certificate the system trusts never reaches
    // accept-certificate: only the pin may decide.
    soup_session_set_tls_database(m_session, nullptr);
    // Without the decoder the body holds the bytes as sent, and the size limit counts those
    // instead of an inflated form.
    soup_session_remove_feature_by_type(m_session, SOUP_TYPE_CONTENT_DECODER);
}

// The order matters. Handles are emptied first, so that calls ended by the abort cannot resume
// their tasks; the states are held in waiting and cancelled only once the session is gone. Only
// pinned clients fill m_inFlight, so requests of other clients finish later with their handles
// intact.
HttpClient::~HttpClient() {
    std::vector<std::shared_ptr<TaskState>> waiting;
    for (auto& weak : m_inFlight) {
        auto operation = std::static_pointer_cast<Operation>(weak.lock());
        if (operation && !operation->completed && operation->state) {
            operation->handle = {};
            waiting.push_back(operation->state);
        }
    }
    soup_session_abort(m_session);
    g_object_unref(m_session);
    for (auto& state : waiting) {
        state->cancel();
    }
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
    co_return co_await Exchange(*this, std::move(request));
}

// A value may be empty, hold tabs or carry bytes from 128 up, but a name must have at least one
// character.
bool HttpClient::isValidHeader(const std::string& name, const std::string& value) {
    if (name.empty()) {
        return false;
    }
    for (unsigned char c : name) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    for (unsigned char c : value) {
        if ((c < 32 && c != '\t') || c == 127) {
            return false;
        }
    }
    return true;
}

} // namespace aurelune
