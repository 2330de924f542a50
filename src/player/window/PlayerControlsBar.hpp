#pragma once
// The player's bottom bar: the position slider and the control row. It shows
// a PlayerControlsLayout and passes the user's intents on; it knows no model.

#include "player/window/PlayerControlsLayout.hpp"
#include "player/window/PlayerControlsTimeline.hpp"
#include "player/window/TrackMenu.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <sigc++/sigc++.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

class PlayerControlsBar : public Gtk::Box {
public:
    PlayerControlsBar();

    void update(const PlayerControlsLayout& layout, double position);
    void setAudioTracks(const std::vector<std::string>& names) { m_audio.setTracks(names); }
    void setSubtitleTracks(const std::vector<std::string>& names) { m_subtitles.setTracks(names); }

    PlayerControlsTimeline& timeline() { return m_timeline; }
    TrackMenu& audioMenu() { return m_audio; }
    TrackMenu& subtitleMenu() { return m_subtitles; }
    // The widget of a control of the row (the spacer included).
    Gtk::Widget& widget(PlayerControl control);
    bool menuOpen() const { return m_audio.open() || m_subtitles.open(); }

    // Intents. Seeks by a step carry the offset in seconds; channel and
    // episode changes carry -1 or +1; subtitles nothing for "off".
    sigc::signal<void()>& signalPlayPause() { return m_playPauseChosen; }
    sigc::signal<void(double)>& signalSeekBy() { return m_seekBy; }
    sigc::signal<void(int)>& signalZap() { return m_zap; }
    sigc::signal<void(int)>& signalEpisode() { return m_episode; }
    sigc::signal<void()>& signalFullScreen() { return m_fullScreen; }
    sigc::signal<void(std::size_t)>& signalAudio() { return m_audioChosen; }
    sigc::signal<void(std::optional<std::size_t>)>& signalSubtitles() { return m_subtitles.signalChosen(); }
    sigc::signal<void()>& signalMenuClosed() { return m_menuClosed; }

private:
    PlayerControlsTimeline m_timeline;
    Gtk::Box m_row{Gtk::Orientation::HORIZONTAL, 18};
    Gtk::Button m_playPause;
    Gtk::Image m_playPauseIcon;
    Gtk::Button m_backTen;
    Gtk::Label m_backTenLabel;
    Gtk::Button m_forwardTen;
    Gtk::Label m_forwardTenLabel;
    Gtk::Label m_time;
    Gtk::Label m_liveBadge;
    Gtk::Button m_previousChannel;
    Gtk::Label m_previousChannelLabel;
    Gtk::Button m_nextChannel;
    Gtk::Label m_nextChannelLabel;
    Gtk::Label m_zapCaption;
    Gtk::Button m_previousEpisode;
    Gtk::Label m_previousEpisodeLabel;
    Gtk::Button m_nextEpisode;
    Gtk::Label m_nextEpisodeLabel;
    Gtk::Box m_spacer;
    TrackMenu m_audio{"Audio"};
    TrackMenu m_subtitles{"Sous-titres", "D\u00e9sactiv\u00e9s"};
    Gtk::Button m_fullScreenButton;
    Gtk::Image m_fullScreenIcon;
    std::string m_playPauseIconName;

    sigc::signal<void()> m_playPauseChosen;
    sigc::signal<void(double)> m_seekBy;
    sigc::signal<void(int)> m_zap;
    sigc::signal<void(int)> m_episode;
    sigc::signal<void()> m_fullScreen;
    sigc::signal<void(std::size_t)> m_audioChosen;
    sigc::signal<void()> m_menuClosed;
};

} // namespace aurelune
