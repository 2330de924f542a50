#pragma once
// An observable value: set() notifies the observers when the value changes.
// Main thread only.

#include <sigc++/sigc++.h>

#include <utility>

namespace aurelune {

template <typename T> class Published {
public:
    Published() = default;
    explicit Published(T initial) : m_value(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    void set(T value) {
        if (m_value == value) {
            return;
        }
        m_value = std::move(value);
        m_changed.emit(m_value);
    }

    sigc::signal<void(const T&)>& signalChanged() { return m_changed; }

private:
    T m_value{};
    sigc::signal<void(const T&)> m_changed;
};

} // namespace aurelune
