/*
 * Builds the bottom bar once, then only changes what is shown. The constructor puts every control
 * in one row and turns clicks into the bar's own signals, so a click changes nothing here by
 * itself. A state change comes back through update(), which takes a finished layout and sets the
 * visibility, sensitivity and text of the existing widgets. widget() links the two by mapping each
 * control to its member, and both the visibility pass and the row pass go through it.
 */
#include "player/window/PlayerControlsBar.hpp"

#include <gtk/gtk.h>

namespace aurelune {

namespace {

// Goes through the C API, whose variable argument list must end with -1. The buttons named this
// way have only an icon as child, so a screen reader would find no text in them.
void setAccessibleLabel(Gtk::Widget& widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label, -1);
}

} // namespace

PlayerControlsBar::PlayerControlsBar() : Gtk::Box(Gtk::Orientation::VERTICAL, 12) {
    add_css_class("player-bar-bottom");
    append(m_timeline);
    append(m_row);
    m_row.set_valign(Gtk::Align::CENTER);
    m_row.add_css_class("player-control-row");

    m_playPause.set_child(m_playPauseIcon);
    m_playPause.add_css_class("player-play-pause");
    m_fullScreenIcon.set_from_icon_name(kFullScreenIcon);
    m_fullScreenButton.set_child(m_fullScreenIcon);
    m_fullScreenButton.set_tooltip_text("Plein \u00e9cran");
    setAccessibleLabel(m_fullScreenButton, "Plein \u00e9cran");

    m_backTen.set_child(m_backTenLabel);
    m_forwardTen.set_child(m_forwardTenLabel);
    m_previousChannel.set_child(m_previousChannelLabel);
    m_nextChannel.set_child(m_nextChannelLabel);
    m_previousEpisode.set_child(m_previousEpisodeLabel);
    m_nextEpisode.set_child(m_nextEpisodeLabel);
    m_time.add_css_class("player-time");
    m_liveBadge.add_css_class("player-live-badge");
    m_zapCaption.add_css_class("player-caption");
    m_zapCaption.set_wrap(true);
    m_zapCaption.set_xalign(0);
    // Takes the width left over, which pushes the audio, subtitle and full screen controls to the
    // far end of the row.
    m_spacer.set_hexpand(true);

    // This order is the order on screen. update() never moves a widget, so the order of a layout's
    // row has no effect on placement, and a control missing from this list would never appear.
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{
             &m_playPause, &m_backTen, &m_forwardTen, &m_time, &m_liveBadge, &m_previousChannel,
             &m_nextChannel, &m_zapCaption, &m_previousEpisode, &m_nextEpisode, &m_spacer, &m_audio,
             &m_subtitles, &m_fullScreenButton}) {
        m_row.append(*widget);
    }

    // Steps are signed: back ten emits -10 and forward ten +10, while channel and episode buttons
    // emit -1 or +1. The receiver works out the target.
    m_playPause.signal_clicked().connect([this] { m_playPauseChosen.emit(); });
    m_backTen.signal_clicked().connect([this] { m_seekBy.emit(-10); });
    m_forwardTen.signal_clicked().connect([this] { m_seekBy.emit(+10); });
    m_previousChannel.signal_clicked().connect([this] { m_zap.emit(-1); });
    m_nextChannel.signal_clicked().connect([this] { m_zap.emit(+1); });
    m_previousEpisode.signal_clicked().connect([this] { m_episode.emit(-1); });
    m_nextEpisode.signal_clicked().connect([this] { m_episode.emit(+1); });
    m_fullScreenButton.signal_clicked().connect([this] { m_fullScreen.emit(); });
    m_audio.signalClosed().connect([this] { m_menuClosed.emit(); });
    m_subtitles.signalClosed().connect([this] { m_menuClosed.emit(); });
    // The audio signal carries a plain index, so a choice without a position is dropped here. The
    // subtitle menu's signal is exposed directly instead, because there an empty choice means
    // "off".
    m_audio.signalChosen().connect([this](std::optional<std::size_t> position) {
        if (position) {
            m_audioChosen.emit(*position);
        }
    });
}

Gtk::Widget& PlayerControlsBar::widget(PlayerControl control) {
    switch (control) {
    case PlayerControl::PlayPause: return m_playPause;
    case PlayerControl::BackTen: return m_backTen;
    case PlayerControl::ForwardTen: return m_forwardTen;
    case PlayerControl::Time: return m_time;
    case PlayerControl::LiveBadge: return m_liveBadge;
    case PlayerControl::PreviousChannel: return m_previousChannel;
    case PlayerControl::NextChannel: return m_nextChannel;
    case PlayerControl::ZapCaption: return m_zapCaption;
    case PlayerControl::PreviousEpisode: return m_previousEpisode;
    case PlayerControl::NextEpisode: return m_nextEpisode;
    case PlayerControl::Spacer: return m_spacer;
    case PlayerControl::Audio: return m_audio;
    case PlayerControl::Subtitles: return m_subtitles;
    case PlayerControl::FullScreen: return m_fullScreenButton;
    }
    // Reached only by a value outside the enumerators; the function must still return a reference.
    // With no default case, a compiler can warn when a new control is not mapped.
    return m_spacer;
}

// Can be called repeatedly: it keeps no state but the last icon name. Without a slider maximum the
// timeline is hidden and keeps its earlier values.
void PlayerControlsBar::update(const PlayerControlsLayout& layout, double position) {
    if (layout.sliderMaximum) {
        m_timeline.update(position, *layout.sliderMaximum);
    }
    m_timeline.set_visible(layout.sliderMaximum.has_value());

    // Covers every control, not just those in the layout, so that ones left from the previous
    // layout disappear. Going from a film to a live channel hides the time and both seek buttons.
    for (auto control :
         {PlayerControl::PlayPause, PlayerControl::BackTen, PlayerControl::ForwardTen,
          PlayerControl::Time, PlayerControl::LiveBadge, PlayerControl::PreviousChannel,
          PlayerControl::NextChannel, PlayerControl::ZapCaption, PlayerControl::PreviousEpisode,
          PlayerControl::NextEpisode, PlayerControl::Spacer, PlayerControl::Audio,
          PlayerControl::Subtitles, PlayerControl::FullScreen}) {
        widget(control).set_visible(layout.has(control));
    }
    for (const auto& item : layout.row) {
        widget(item.control).set_sensitive(item.enabled);
        switch (item.control) {
        case PlayerControl::PlayPause:
            // The text of this item is an icon name. Icon and spoken label are set only when it
            // changes, so frequent position updates do not touch them. The label names the action:
            // "Lire" goes with the play icon, shown while paused.
            if (item.text != m_playPauseIconName) {
                m_playPauseIconName = item.text;
                m_playPauseIcon.set_from_icon_name(item.text);
                setAccessibleLabel(m_playPause, item.text == kPlayIcon ? "Lire" : "Pause");
            }
            break;
        case PlayerControl::BackTen: m_backTenLabel.set_text(item.text); break;
        case PlayerControl::ForwardTen: m_forwardTenLabel.set_text(item.text); break;
        case PlayerControl::Time: m_time.set_text(item.text); break;
        case PlayerControl::LiveBadge: m_liveBadge.set_text(item.text); break;
        case PlayerControl::PreviousChannel: m_previousChannelLabel.set_text(item.text); break;
        case PlayerControl::NextChannel: m_nextChannelLabel.set_text(item.text); break;
        case PlayerControl::ZapCaption: m_zapCaption.set_text(item.text); break;
        case PlayerControl::PreviousEpisode: m_previousEpisodeLabel.set_text(item.text); break;
        case PlayerControl::NextEpisode: m_nextEpisodeLabel.set_text(item.text); break;
        // These have fixed content or manage their own, so only visibility and sensitivity apply
        // to them.
        case PlayerControl::Spacer:
        case PlayerControl::Audio:
        case PlayerControl::Subtitles:
        case PlayerControl::FullScreen: break;
        }
    }
}

} // namespace aurelune
