#pragma once
// Awaits the next response of a dialog (any signal carrying an int) from a
// task. The task resumes in a main-context step of its own, after the
// signal's emission has returned, so it may destroy the dialog at once.
// Cancelling the task disconnects it.

#include "platform/MainContextPost.hpp"
#include "platform/Task.hpp"

#include <functional>
#include <memory>
#include <sigc++/sigc++.h>

namespace aurelune {

class AwaitResponse {
public:
    using Connect = std::function<sigc::connection(sigc::slot<void(int)>)>;

    explicit AwaitResponse(Connect connect) : m_connect(std::move(connect)) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        suspend(h.promise().state, h);
    }
    int await_resume() const { return m_waiting->response; }

private:
    struct Waiting {
        sigc::connection connection;
        int response = 0;
    };

    void suspend(std::shared_ptr<TaskState> state, std::coroutine_handle<> handle) {
        m_waiting = std::make_shared<Waiting>();
        std::weak_ptr<Waiting> weak = m_waiting;
        m_waiting->connection = m_connect([weak, state, handle](int response) {
            auto waiting = weak.lock();
            if (!waiting) {
                return;
            }
            waiting->connection.disconnect();
            waiting->response = response;
            postToMainContext([weak, state, handle] {
                if (weak.lock()) {
                    state->resumeOrDrop(handle);
                }
            });
        });
        state->setAbort([weak] {
            if (auto waiting = weak.lock()) {
                waiting->connection.disconnect();
            }
        });
    }

    Connect m_connect;
    std::shared_ptr<Waiting> m_waiting;
};

} // namespace aurelune
