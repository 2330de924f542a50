#pragma once
// Runs a task from a test and keeps what it gave or threw.

#include "platform/Task.hpp"
#include "support/MainLoop.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace aurelune::testing {

template <typename T> struct TaskOutcome {
    // For a Task<void>, true once it returned.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    TaskHandle handle;

    // The thrown exception's text, or "" when none was thrown.
    std::string errorText() const {
        if (!error) {
            return {};
        }
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "?";
        }
    }
    template <typename E> bool threw() const {
        if (!error) {
            return false;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

namespace detail {
template <typename T> Task<void> keepOutcome(Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = true;
        } else {
            out->value = co_await task;
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

// Starts the task now; the outcome fills in as the main loop runs.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(Task<T> task) {
    auto out = std::make_shared<TaskOutcome<T>>();
    out->handle = spawn(detail::keepOutcome(std::move(task), out));
    return out;
}

// Runs the task to its end (or the deadline, seconds).
template <typename T> std::shared_ptr<TaskOutcome<T>> runTask(Task<T> task, double timeout = 15) {
    auto out = startTask(std::move(task));
    runUntil([&] { return out->done; }, timeout);
    return out;
}

} // namespace aurelune::testing
