/*
 * Turns folder change events into either an immediate wake of the waiting pause or a remembered
 * appearance that the next pause uses up. The monitor's signal reaches changedCb, which filters by
 * event kind and base name; noticeAppearance then chooses between m_wake and m_appeared.
 */
#include "app/ReadyFileWatch.hpp"

#include <gio/gio.h>

namespace aurelune {

ReadyFileWatch::ReadyFileWatch(const std::filesystem::path& readyFile)
    : m_name(readyFile.filename().string()) {
    GFile* folder = g_file_new_for_path(readyFile.parent_path().c_str());
    m_monitor = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (m_monitor) {
        g_signal_connect(m_monitor, "changed", G_CALLBACK(changedCb), this);
    }
}

ReadyFileWatch::~ReadyFileWatch() {
    if (m_monitor) {
        // The handler holds a raw pointer to this object, so it goes first: a monitor kept alive
        // by another reference must not call back into a destroyed watch.
        g_signal_handlers_disconnect_by_data(m_monitor, this);
        g_file_monitor_cancel(m_monitor);
        g_object_unref(m_monitor);
    }
}

ReadyFileWatch::Pause ReadyFileWatch::pause(Clock& clock, double seconds) {
    return Pause(*this, clock, seconds);
}

void ReadyFileWatch::changedCb(GFileMonitor*, GFile* file, GFile* other, int event,
                               void* data) {
    auto* self = static_cast<ReadyFileWatch*>(data);
    // The backend writes a temporary file and renames it to the name.
    GFile* named = event == G_FILE_MONITOR_EVENT_RENAMED ? other : file;
    switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_RENAMED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
        break;
    default:
        return;
    }
    if (!named) {
        return;
    }
    char* name = g_file_get_basename(named);
    const bool ours = name && self->m_name == name;
    g_free(name);
    if (ours) {
        self->noticeAppearance();
    }
}

void ReadyFileWatch::noticeAppearance() {
    if (m_wake) {
        // The wake function clears m_wake while it runs; called in place, it would destroy its own
        // captures.
        auto wake = std::move(m_wake);
        wake();
    } else {
        m_appeared = true;
    }
}

} // namespace aurelune
