/*
 * Fills a popover with one flat button per name and reports the clicked one by position. setTracks
 * stores new names and has rebuild replace the buttons; addEntry fixes each button's position when
 * it is made, so names and buttons have to change together.
 */
#include "player/window/TrackMenu.hpp"

#include <gtkmm/label.h>

namespace aurelune {

TrackMenu::TrackMenu(const std::string& title, std::string offEntry)
    : m_offEntry(std::move(offEntry)),
      m_popover(Gtk::make_managed<Gtk::Popover>()),
      m_list(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL)) {
    // A label of our own: the button's label property would read "_" as a mnemonic.
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(title);
    set_child(*label);
    add_css_class("player-track-menu");
    m_list->add_css_class("player-track-list");
    m_popover->set_child(*m_list);
    m_popover->add_css_class("player-track-popover");
    set_popover(*m_popover);
    m_popover->signal_closed().connect([this] { m_closed.emit(); });
    // Puts the "no track" entry in place at once: a first setTracks with an empty list matches
    // m_names and returns without building.
    rebuild();
}

void TrackMenu::setTracks(const std::vector<std::string>& names) {
    if (names == m_names) {
        return;  // keeps an open menu as it is
    }
    m_names = names;
    rebuild();
}

void TrackMenu::rebuild() {
    for (auto* entry : m_entries) {
        // Removal lets go of the managed button, so the pointers in m_entries are cleared straight
        // after.
        m_list->remove(*entry);
    }
    m_entries.clear();
    if (!m_offEntry.empty()) {
        addEntry(m_offEntry, std::nullopt);
    }
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        // The "no track" entry does not shift the count: with it and two names, the buttons emit
        // nothing, 0 and 1.
        addEntry(m_names[i], i);
    }
}

void TrackMenu::addEntry(const std::string& text, std::optional<std::size_t> position) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(text);
    label->set_xalign(0);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*label);
    button->set_has_frame(false);
    button->signal_clicked().connect([this, position] {
        m_popover->popdown();
        m_chosen.emit(position);
    });
    m_list->append(*button);
    m_entries.push_back(button);
}

} // namespace aurelune
