/*
 * Bridges a GIO asynchronous call to a coroutine: suspend() starts the operation, its callback
 * stores the result and resumes the task, and await_resume() hands the result over. The awaiter
 * and the callback share one Call, and an empty handle in it means that there is nothing to
 * resume.
 */
#include "platform/GioAsync.hpp"

namespace aurelune {

struct GioAsync::Call {
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> handle;
    GCancellable* cancellable = g_cancellable_new();
    Result result;

    ~Call() { g_clear_object(&cancellable); }
};

GioAsync::Result::Result(GObject* source, GAsyncResult* result)
    : m_source(source ? G_OBJECT(g_object_ref(source)) : nullptr),
      m_result(result ? G_ASYNC_RESULT(g_object_ref(result)) : nullptr) {}

GioAsync::Result::~Result() {
    g_clear_object(&m_result);
    g_clear_object(&m_source);
}

GioAsync::Result::Result(Result&& other) noexcept
    : m_source(std::exchange(other.m_source, nullptr)),
      m_result(std::exchange(other.m_result, nullptr)) {}

GioAsync::Result& GioAsync::Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        g_clear_object(&m_result);
        g_clear_object(&m_source);
        m_source = std::exchange(other.m_source, nullptr);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

void GioAsync::suspend(std::shared_ptr<TaskState> state, std::coroutine_handle<> handle) {
    m_call = std::make_shared<Call>();
    m_call->state = std::move(state);
    m_call->handle = handle;
    // Weak, because the Call holds the state and the state is given this abort function: a strong
    // pointer would close a cycle.
    std::weak_ptr<Call> weak = m_call;
    m_call->state->setAbort([weak] {
        if (auto call = weak.lock()) {
            // Emptied before the cancel, so the callback that still comes with a cancelled result
            // does not resume the abandoned coroutine.
            call->handle = {};
            g_cancellable_cancel(call->cancellable);
        }
    });
    // The callback's data owns the call, so a late callback never finds it gone.
    auto* data = new std::shared_ptr<Call>(m_call);
    m_start(
        m_call->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer raw) {
            std::unique_ptr<std::shared_ptr<Call>> owned(static_cast<std::shared_ptr<Call>*>(raw));
            auto call = *owned;
            // Takes its own references, as GIO drops its own once the callback returns.
            call->result = Result(source, result);
            if (call->state && call->handle) {
                call->state->resumeOrDrop(std::exchange(call->handle, {}));
            }
        },
        data);
}

GioAsync::Result GioAsync::await_resume() {
    // Moves the result out, so it can be taken once.
    return std::move(m_call->result);
}

} // namespace aurelune
