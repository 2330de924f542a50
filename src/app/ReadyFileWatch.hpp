#pragma once
// Watches the folder of the backend's ready file, so that the launcher's
// pause between two attempts ends as soon as the file appears instead of
// running its whole length. Without a folder monitor (none available) the
// pause simply runs out.

#include "platform/Clock.hpp"
#include "platform/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GFile GFile;

namespace aurelune {

class ReadyFileWatch {
public:
    explicit ReadyFileWatch(const std::filesystem::path& readyFile);
    ~ReadyFileWatch();
    ReadyFileWatch(const ReadyFileWatch&) = delete;
    ReadyFileWatch& operator=(const ReadyFileWatch&) = delete;

    class Pause;
    // Waits `seconds`, or less when the file appears meanwhile; does not
    // wait at all when it appeared since the last pause. Gives true when the
    // file's appearance ended it.
    Pause pause(Clock& clock, double seconds);

private:
    static void changedCb(GFileMonitor* monitor, GFile* file, GFile* other, int event,
                          void* self);
    void noticeAppearance();

    std::string m_name;
    GFileMonitor* m_monitor = nullptr;
    bool m_appeared = false;
    // Set while a pause waits: ends it early.
    std::function<void()> m_wake;
};

class ReadyFileWatch::Pause {
public:
    Pause(ReadyFileWatch& watch, Clock& clock, double seconds)
        : m_watch(watch), m_clock(clock), m_seconds(seconds) {}

    bool await_ready() { return m_woken = std::exchange(m_watch.m_appeared, false); }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        auto state = h.promise().state;
        auto* clock = &m_clock;
        auto* watch = &m_watch;
        auto timer = std::make_shared<TimerId>(0);
        *timer = m_clock.schedule(m_seconds, [state, h, watch] {
            watch->m_wake = nullptr;
            state->resumeOrDrop(h);
        });
        m_watch.m_wake = [state, h, clock, timer, watch, woken = &m_woken] {
            clock->cancel(*timer);
            *woken = true;
            watch->m_wake = nullptr;
            state->resumeOrDrop(h);
        };
        state->setAbort([clock, timer, watch] {
            clock->cancel(*timer);
            watch->m_wake = nullptr;
        });
    }
    bool await_resume() {
        m_watch.m_appeared = false;
        return m_woken;
    }

private:
    ReadyFileWatch& m_watch;
    Clock& m_clock;
    double m_seconds;
    bool m_woken = false;
};

} // namespace aurelune
