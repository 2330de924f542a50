#pragma once
// A menu button listing a player's audio or subtitle tracks by name. Entries
// are keyed by their position, so two tracks of the same name are two
// entries; names are shown as plain text (never markup or mnemonics). An
// optional first entry stands for "no track" (subtitles off).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <sigc++/sigc++.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

class TrackMenu : public Gtk::MenuButton {
public:
    // `offEntry` empty: no "no track" entry.
    TrackMenu(const std::string& title, std::string offEntry = {});

    void setTracks(const std::vector<std::string>& names);
    const std::vector<std::string>& tracks() const { return m_names; }

    // Every entry button in order, the "no track" entry first when there is one.
    std::vector<Gtk::Button*> entries() const { return m_entries; }
    bool open() const { return m_popover->get_visible(); }

    // A position in the track list, or nothing for the "no track" entry.
    sigc::signal<void(std::optional<std::size_t>)>& signalChosen() { return m_chosen; }
    // The menu closed, with or without a choice.
    sigc::signal<void()>& signalClosed() { return m_closed; }

private:
    void rebuild();
    void addEntry(const std::string& text, std::optional<std::size_t> position);

    std::string m_offEntry;
    std::vector<std::string> m_names;
    // Managed: the menu button owns its popover and releases it itself.
    Gtk::Popover* m_popover;
    Gtk::Box* m_list;
    std::vector<Gtk::Button*> m_entries;  // managed children of m_list
    sigc::signal<void(std::optional<std::size_t>)> m_chosen;
    sigc::signal<void()> m_closed;
};

} // namespace aurelune
