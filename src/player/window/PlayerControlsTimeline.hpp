#pragma once
// The position slider of the player's bottom bar. While the user holds it,
// the thumb follows the pointer and the model's position updates are not
// shown, so they never fight the drag; one seek is asked for at release.
// A keyboard step is a seek of its own. Wheel scrolls over it are ignored,
// so that scrolling past the bar does not seek.

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/scale.h>

#include <sigc++/sigc++.h>

namespace aurelune {

class PlayerControlsTimeline : public Gtk::Scale {
public:
    PlayerControlsTimeline();

    // The model's values; the thumb moves to `position` unless the slider is held.
    void update(double position, double maximum);

    bool seeking() const { return m_seeking; }
    double seekPosition() const { return m_seekPosition; }

    // The steps of a drag, as the pointer or touch events drive them.
    void beginDrag();
    void dragTo(double position);
    void endDrag();

    // A drag started (the model's position is taken as its start).
    sigc::signal<void()>& signalDragBegan() { return m_dragBegan; }
    // The thumb moved during a drag.
    sigc::signal<void(double)>& signalDragMoved() { return m_dragMoved; }
    // Seek to this position: at the end of a drag, or a keyboard step.
    sigc::signal<void(double)>& signalSeek() { return m_seek; }

private:
    bool onEvent(const Glib::RefPtr<const Gdk::Event>& event);
    void onValueChanged();
    void notifyValueChanged();
    void setValueQuietly(double value);

    Glib::RefPtr<Gtk::EventControllerLegacy> m_events;
    Glib::RefPtr<Gtk::EventControllerScroll> m_scroll;
    bool m_seeking = false;
    double m_seekPosition = 0;
    double m_modelPosition = 0;
    bool m_updating = false;
    bool m_inValueChanged = false;
    sigc::signal<void()> m_dragBegan;
    sigc::signal<void(double)> m_dragMoved;
    sigc::signal<void(double)> m_seek;
};

} // namespace aurelune
