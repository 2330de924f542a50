#include "platform/WorkerThreadHttp.hpp"

#include "platform/MainContextPost.hpp"
#include "platform/SoupRequestMessage.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <thread>

namespace aurelune {

namespace {

constexpr gsize kReadChunk = 64 * 1024;

// What the worker thread fills in; the main context reads it once the
// worker has handed it over.
struct Outcome {
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;  // made on the main context, then the worker's
    HttpResponse response;

    ~Outcome() {
        g_clear_object(&message);
        g_object_unref(cancellable);
    }
};

void fail(HttpResponse& response, std::string error) {
    response.status = 0;
    response.body.clear();
    response.error = std::move(error);
}

void failWith(HttpResponse& response, GError* error) {
    fail(response, error->message);
    g_error_free(error);
}

// On the worker thread: the whole exchange, blocking.
void exchange(std::size_t maxBodyBytes, Outcome& outcome) {
    auto& response = outcome.response;
    SoupMessage* message = outcome.message;
    SoupSession* session =
        soup_session_new_with_options("proxy-resolver", nullptr, "timeout", 0U, nullptr);
    GError* error = nullptr;
    GInputStream* body = soup_session_send(session, message, outcome.cancellable, &error);
    if (error) {
        failWith(response, error);
    } else {
        response.status = static_cast<int>(soup_message_get_status(message));
        while (true) {
            // One byte past the limit is enough to know it was passed.
            gsize room = maxBodyBytes + 1 - response.body.size();
            GBytes* bytes = g_input_stream_read_bytes(body, std::min(room, kReadChunk),
                                                      outcome.cancellable, &error);
            if (error) {
                failWith(response, error);
                break;
            }
            gsize size = 0;
            const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            response.body.append(chunk, size);
            g_bytes_unref(bytes);
            if (size == 0) {
                break;
            }
            if (response.body.size() > maxBodyBytes) {
                response.tooLarge = true;
                fail(response, "réponse trop longue");
                break;
            }
        }
        // Dropping the stream of an unfinished reply closes its connection.
        g_object_unref(body);
    }
    g_object_unref(session);
}

} // namespace

class WorkerThreadHttp::Exchange {
public:
    Exchange(Clock& clock, HttpRequest request) : m_clock(clock), m_request(std::move(request)) {}

    ~Exchange() { m_clock.cancel(m_timer); }

    bool await_ready() {
        m_outcome->message = newSoupRequestMessage(m_request, m_outcome->response.error);
        return m_outcome->message == nullptr;
    }

    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        suspend(h.promise().state, h);
    }

    HttpResponse await_resume() {
        m_clock.cancel(m_timer);
        m_timer = 0;
        if (m_timedOut) {
            fail(m_outcome->response, "délai dépassé");
            m_outcome->response.timedOut = true;
        }
        return std::move(m_outcome->response);
    }

private:
    void suspend(std::shared_ptr<TaskState> state, std::coroutine_handle<> handle) {
        // Held by this frame only: a late answer finds it gone once the
        // task has been dropped, and resumes nothing.
        std::weak_ptr<char> waiting = m_waiting;
        // The timer goes with this exchange: it never fires after it.
        m_timer = m_clock.schedule(m_request.timeoutSeconds, [this] {
            m_timedOut = true;
            g_cancellable_cancel(m_outcome->cancellable);
        });
        state->setAbort([outcome = m_outcome] { g_cancellable_cancel(outcome->cancellable); });
        std::thread([maxBodyBytes = m_request.maxBodyBytes, outcome = m_outcome, waiting,
                     state = std::move(state), handle]() mutable {
            exchange(maxBodyBytes, *outcome);
            // The task's state is let go of on the main context only.
            postToMainContext([waiting, state = std::move(state), handle] {
                if (!waiting.expired()) {
                    state->resumeOrDrop(handle);
                }
            });
        }).detach();
    }

    Clock& m_clock;
    HttpRequest m_request;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
    std::shared_ptr<char> m_waiting = std::make_shared<char>(0);
    TimerId m_timer = 0;
    bool m_timedOut = false;
};

Task<HttpResponse> WorkerThreadHttp::send(HttpRequest request) {
    co_return co_await Exchange(m_clock, std::move(request));
}

} // namespace aurelune
