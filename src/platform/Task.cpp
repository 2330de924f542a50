/*
 * Runs a coroutine chain from spawn to its end through one shared TaskState. start() runs the body
 * to its first suspension; each awaited operation then comes back through resumeOrDrop(), which
 * resumes the frame or drops the chain. Finishing and dropping both destroy the root, mark the
 * task finished and only then wake the waiters.
 */
#include "platform/Task.hpp"

#include <glib.h>

namespace aurelune {

void TaskState::cancel() {
    if (m_finished || m_cancelled) {
        return;
    }
    m_cancelled = true;
    if (m_running) {
        // Cancelled from inside its own body: dropped at the next suspension.
        return;
    }
    drop();
}

void TaskState::resumeOrDrop(std::coroutine_handle<> handle) {
    if (!m_root) {
        return;  // already dropped or finished
    }
    // The operation has completed, so a later cancel must not abort it.
    m_abort = nullptr;
    if (cancelled()) {
        drop();
        return;
    }
    // The body may end inside resume(), which destroys the frame and the state reference in its
    // promise; this copy keeps the write to m_running below valid.
    auto keepAlive = shared_from_this();
    m_running = true;
    handle.resume();
    m_running = false;
}

void TaskState::addWaiter(std::function<void()> waiter) {
    if (m_finished) {
        waiter();
        return;
    }
    m_waiters.push_back(std::move(waiter));
}

void TaskState::start(std::coroutine_handle<> root, std::weak_ptr<void> owner, bool hasOwner) {
    m_root = root;
    m_owner = std::move(owner);
    m_hasOwner = hasOwner;
    auto keepAlive = shared_from_this();
    m_running = true;
    root.resume();
    m_running = false;
}

void TaskState::finish(std::exception_ptr exception) noexcept {
    m_running = false;
    m_finished = true;
    m_abort = nullptr;
    if (m_root) {
        m_root.destroy();
        m_root = {};
    }
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& error) {
            g_critical("A task ended with an exception: %s", error.what());
        } catch (...) {
            g_critical("A task ended with an unknown exception");
        }
    }
    wakeWaiters();
}

void TaskState::drop() {
    auto keepAlive = shared_from_this();
    if (auto abort = std::exchange(m_abort, nullptr)) {
        abort();
    }
    if (m_root) {
        // Cleared before destroy(), so a resumption that a destructor in the frame sets off finds
        // no root and returns.
        auto root = std::exchange(m_root, {});
        root.destroy();
    }
    m_finished = true;
    wakeWaiters();
}

void TaskState::wakeWaiters() {
    auto waiters = std::exchange(m_waiters, {});
    for (auto& waiter : waiters) {
        if (waiter) {
            waiter();
        }
    }
}

namespace {
TaskHandle startRoot(Task<void> task, std::weak_ptr<void> owner, bool hasOwner) {
    auto state = std::make_shared<TaskState>();
    auto handle = task.release();
    // Set before start(): awaitables read the state from the promise, and awaited tasks copy it
    // from their parent.
    handle.promise().state = state;
    state->start(handle, std::move(owner), hasOwner);
    return TaskHandle(state);
}
} // namespace

TaskHandle spawn(Task<void> task) { return startRoot(std::move(task), {}, false); }

TaskHandle spawn(Task<void> task, std::weak_ptr<void> owner) {
    return startRoot(std::move(task), std::move(owner), true);
}

} // namespace aurelune
