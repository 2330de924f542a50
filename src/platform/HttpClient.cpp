#include "platform/HttpClient.hpp"

#include <libsoup/soup.h>

namespace aurelune {

namespace {

struct Operation {
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> handle;
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    Clock* clock = nullptr;
    std::weak_ptr<char> clientAlive;  // the clock outlives the client, not its requests
    TimerId timer = 0;
    bool timedOut = false;
    bool completed = false;
    HttpResponse response;

    ~Operation() {
        cancelTimer();
        g_clear_object(&message);
        g_clear_object(&cancellable);
    }

    void cancelTimer() {
        if (clock && !clientAlive.expired()) {
            clock->cancel(timer);
        }
        timer = 0;
    }
};

struct CallbackData {
    std::shared_ptr<Operation> operation;
};

void finishedCb(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CallbackData> holder(static_cast<CallbackData*>(data));
    auto operation = holder->operation;
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    operation->cancelTimer();
    if (error) {
        operation->response.error =
            operation->timedOut ? std::string("délai dépassé") : std::string(error->message);
        operation->response.timedOut = operation->timedOut;
        g_error_free(error);
    } else {
        operation->response.status = static_cast<int>(soup_message_get_status(operation->message));
        gsize size = 0;
        const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        operation->response.body.assign(raw ? raw : "", size);
    }
    if (bytes) {
        g_bytes_unref(bytes);
    }
    operation->completed = true;
    if (operation->state && operation->handle) {
        operation->state->resumeOrDrop(operation->handle);
    }
}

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
        for (const auto& [name, value] : m_request.headers) {
            if (!isValidHeader(name, value)) {
                m_operation->response.error = "en-tête invalide";
                return true;
            }
        }
        m_operation->message = soup_message_new(m_request.method.c_str(), m_request.url.c_str());
        if (!m_operation->message) {
            m_operation->response.error = "adresse invalide";
            return true;
        }
        auto* headers = soup_message_get_request_headers(m_operation->message);
        for (const auto& [name, value] : m_request.headers) {
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
        if (m_request.body) {
            GBytes* body = g_bytes_new(m_request.body->data(), m_request.body->size());
            const char* type = m_request.contentType.empty() ? nullptr
                                                             : m_request.contentType.c_str();
            soup_message_set_request_body_from_bytes(m_operation->message, type, body);
            g_bytes_unref(body);
        }
        return false;
    }

    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        auto operation = m_operation;
        operation->state = h.promise().state;
        operation->handle = h;
        std::weak_ptr<Operation> weak = operation;
        operation->timer = m_client.m_clock.schedule(m_request.timeoutSeconds, [weak] {
            if (auto op = weak.lock(); op && !op->completed) {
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
        soup_session_send_and_read_async(m_client.m_session, operation->message,
                                         G_PRIORITY_DEFAULT, operation->cancellable, finishedCb,
                                         new CallbackData{operation});
    }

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

HttpClient::~HttpClient() {
    soup_session_abort(m_session);
    g_object_unref(m_session);
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
    co_return co_await Exchange(*this, std::move(request));
}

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
