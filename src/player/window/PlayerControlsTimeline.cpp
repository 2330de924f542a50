#include "player/window/PlayerControlsTimeline.hpp"

#include <gdkmm/event.h>
#include <gtkmm/adjustment.h>

#include <algorithm>

namespace aurelune {

PlayerControlsTimeline::PlayerControlsTimeline() : Gtk::Scale(Gtk::Orientation::HORIZONTAL) {
    set_draw_value(false);
    set_hexpand(true);
    set_range(0, 1);
    set_increments(10, 60);
    add_css_class("player-timeline");

    // The range's own gestures claim the pointer; a raw-event controller in
    // the capture phase still sees the press and the release around them.
    m_events = Gtk::EventControllerLegacy::create();
    m_events->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_events->signal_event().connect(sigc::mem_fun(*this, &PlayerControlsTimeline::onEvent), false);
    add_controller(m_events);

    m_scroll = Gtk::EventControllerScroll::create();
    m_scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    m_scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_scroll->signal_scroll().connect([](double, double) { return true; }, false);
    add_controller(m_scroll);

    signal_value_changed().connect(sigc::mem_fun(*this, &PlayerControlsTimeline::onValueChanged));
}

void PlayerControlsTimeline::update(double position, double maximum) {
    m_modelPosition = position;
    if (m_inValueChanged) {
        // The adjustment does not nest its value-changed emissions: a value
        // set now would come back as a user's change once this one returns.
        return;
    }
    if (m_seeking) {
        // The range may still grow while the thumb is held; the thumb stays.
        m_updating = true;
        set_range(0, maximum);
        set_value(m_seekPosition);
        m_updating = false;
        return;
    }
    m_updating = true;
    set_range(0, maximum);
    m_updating = false;
    setValueQuietly(position);
}

void PlayerControlsTimeline::setValueQuietly(double value) {
    m_updating = true;
    set_value(value);
    m_updating = false;
}

void PlayerControlsTimeline::beginDrag() {
    if (m_seeking) {
        return;
    }
    m_seeking = true;
    m_seekPosition = m_modelPosition;
    m_dragBegan.emit();
}

void PlayerControlsTimeline::dragTo(double position) {
    if (!m_seeking) {
        return;
    }
    auto adjustment = get_adjustment();
    m_seekPosition = std::clamp(position, adjustment->get_lower(), adjustment->get_upper());
    setValueQuietly(m_seekPosition);
    m_dragMoved.emit(m_seekPosition);
}

void PlayerControlsTimeline::endDrag() {
    if (!m_seeking) {
        return;
    }
    m_seeking = false;
    m_seek.emit(m_seekPosition);
}

void PlayerControlsTimeline::onValueChanged() {
    if (m_updating) {
        return;
    }
    m_inValueChanged = true;
    notifyValueChanged();
    m_inValueChanged = false;
}

void PlayerControlsTimeline::notifyValueChanged() {
    if (m_seeking) {
        m_seekPosition = get_value();
        m_dragMoved.emit(m_seekPosition);
        return;
    }
    // Not from a drag and not from the model: a keyboard step.
    m_seek.emit(get_value());
}

bool PlayerControlsTimeline::onEvent(const Glib::RefPtr<const Gdk::Event>& event) {
    switch (event->get_event_type()) {
    case Gdk::Event::Type::BUTTON_PRESS:
        if (event->get_button() == 1) {
            beginDrag();
        }
        break;
    case Gdk::Event::Type::TOUCH_BEGIN:
        beginDrag();
        break;
    case Gdk::Event::Type::BUTTON_RELEASE:
        if (event->get_button() == 1) {
            endDrag();
        }
        break;
    case Gdk::Event::Type::TOUCH_END:
    case Gdk::Event::Type::TOUCH_CANCEL:
    case Gdk::Event::Type::GRAB_BROKEN:
        endDrag();
        break;
    default:
        break;
    }
    return false;  // the range still does its own work
}

} // namespace aurelune
