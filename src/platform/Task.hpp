#pragma once
// Coroutine tasks on the GLib main context. A task starts at once, runs on the
// main thread and suspends only at awaitables (sleeps, HTTP replies, other
// tasks). Once cancelled, or once the owner it holds weakly is gone, a task is
// never resumed again: its frame is destroyed at the next resumption point, so
// a cancelled task changes no state.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace aurelune {

// Shared by a spawned task, its handle and whatever it is suspended on.
class TaskState : public std::enable_shared_from_this<TaskState> {
public:
    bool cancelled() const { return m_cancelled || ownerGone(); }
    bool finished() const { return m_finished; }

    void cancel();

    // Called by an awaitable when its operation completes: resumes the task,
    // or destroys it if it was cancelled or lost its owner meanwhile.
    void resumeOrDrop(std::coroutine_handle<> handle);

    // The operation the task waits on; cancelling the task aborts it.
    void setAbort(std::function<void()> abort) { m_abort = std::move(abort); }

    // Waiters resumed when the task finishes (other tasks awaiting it).
    void addWaiter(std::function<void()> waiter);

    // Called once by the root frame at its end.
    void finish(std::exception_ptr exception) noexcept;

    // Binds a freshly created root frame and runs it until its first suspension.
    void start(std::coroutine_handle<> root, std::weak_ptr<void> owner, bool hasOwner);

private:
    bool ownerGone() const { return m_hasOwner && m_owner.expired(); }
    void drop();
    void wakeWaiters();

    std::coroutine_handle<> m_root;
    std::weak_ptr<void> m_owner;
    bool m_hasOwner = false;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_running = false;
    std::function<void()> m_abort;
    std::vector<std::function<void()>> m_waiters;
};

// Promise base: every frame of a task chain points at the chain's TaskState.
struct TaskPromiseBase {
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto& promise = h.promise();
            if (promise.continuation) {
                return promise.continuation;
            }
            // The root of a chain: its state destroys this frame and wakes
            // the tasks that wait for it. Nothing of the frame is touched after.
            auto state = promise.state;
            if (state) {
                state->finish(promise.exception);
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
};

template <typename T = void> class Task;

namespace detail {
template <typename T> struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    template <typename U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};
template <> struct TaskPromise<void> : TaskPromiseBase {
    Task<void> get_return_object();
    void return_void() noexcept {}
};
} // namespace detail

// A lazily started coroutine. Await it from another task, or start it as a
// root with spawn().
template <typename T> class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Task(Handle h) : m_handle(h) {}
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool await_ready() const noexcept { return false; }
    template <typename P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
        m_handle.promise().state = parent.promise().state;
        m_handle.promise().continuation = parent;
        return m_handle;
    }
    T await_resume() {
        auto& promise = m_handle.promise();
        if (promise.exception) {
            std::rethrow_exception(promise.exception);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*promise.value);
        }
    }

    Handle release() { return std::exchange(m_handle, {}); }

private:
    void reset() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    Handle m_handle;
};

namespace detail {
template <typename T> Task<T> TaskPromise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
} // namespace detail

// What a task's owner keeps: it can cancel the task and ask whether it ended.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> state) : m_state(std::move(state)) {}

    void cancel() const {
        if (m_state) {
            m_state->cancel();
        }
    }
    bool finished() const { return !m_state || m_state->finished(); }
    bool cancelled() const { return m_state && m_state->cancelled(); }
    explicit operator bool() const { return static_cast<bool>(m_state); }
    bool operator==(const TaskHandle& other) const { return m_state == other.m_state; }

    // Awaitable: resumes the awaiting task when this one has finished,
    // whether it completed or was cancelled.
    struct Completion {
        std::shared_ptr<TaskState> target;
        bool await_ready() const noexcept { return !target || target->finished(); }
        template <typename P> void await_suspend(std::coroutine_handle<P> h) {
            auto waiting = h.promise().state;
            target->addWaiter([waiting, h] { waiting->resumeOrDrop(h); });
        }
        void await_resume() const noexcept {}
    };
    Completion completion() const { return Completion{m_state}; }

private:
    std::shared_ptr<TaskState> m_state;
};

// Starts a task now, on the calling (main) thread. With an owner, the task is
// dropped at the first resumption after the owner is gone, so its body may use
// the owner's `this` freely between suspension points.
TaskHandle spawn(Task<void> task);
TaskHandle spawn(Task<void> task, std::weak_ptr<void> owner);

// Keeps a weak token for tasks and callbacks that must not outlive an object
// that is not itself held by a shared_ptr (widgets, models owned by value).
class Lifetime {
public:
    Lifetime() : m_token(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    std::weak_ptr<void> weak() const { return m_token; }

private:
    std::shared_ptr<char> m_token;
};

// Awaitable giving access to the running task's state (for awaitables that
// register an abort, and for code that asks whether it was cancelled).
struct CurrentTaskState {
    std::shared_ptr<TaskState> state;
    bool await_ready() const noexcept { return false; }
    template <typename P> bool await_suspend(std::coroutine_handle<P> h) {
        state = h.promise().state;
        return false;
    }
    std::shared_ptr<TaskState> await_resume() { return state; }
};

} // namespace aurelune
