#pragma once
// Awaits one GIO-style asynchronous call (a function taking a GCancellable,
// a GAsyncReadyCallback and its data) from a task. The task resumes with the
// call's source object and result, to hand to the matching _finish function.
// Cancelling the task cancels the call; its late callback finds nothing.

#include "platform/Task.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>

namespace aurelune {

class GioAsync {
public:
    using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

    // What the call gave, kept until this goes.
    class Result {
    public:
        Result() = default;
        Result(GObject* source, GAsyncResult* result);
        ~Result();
        Result(Result&& other) noexcept;
        Result& operator=(Result&& other) noexcept;
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;

        GObject* source() const { return m_source; }
        GAsyncResult* get() const { return m_result; }

    private:
        GObject* m_source = nullptr;
        GAsyncResult* m_result = nullptr;
    };

    explicit GioAsync(Start start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        suspend(h.promise().state, h);
    }
    Result await_resume();

private:
    struct Call;
    void suspend(std::shared_ptr<TaskState> state, std::coroutine_handle<> handle);

    Start m_start;
    std::shared_ptr<Call> m_call;
};

} // namespace aurelune
