#pragma once
// The whole content of a player window: the model's picture and, over it,
// the loading and error cards, the top bar with the title and the bottom bar
// with the position slider and the control row. The bars hide themselves
// 4 seconds after the last interaction while the item plays, never while it
// is paused or the slider is held; a click, pointer movement or key brings
// them back. The view is passive: it shows the model's published values and
// calls the model's operations or the window's two closures.
//
// Slots wait over the picture for the assistance message, the next-episode
// card and the diagnostics panel.

#include "player/model/NativeMovieModel.hpp"
#include "player/window/NativeVideoSurface.hpp"
#include "player/window/PlayerControlsBar.hpp"
#include "player/window/PlayerControlsStyle.hpp"
#include "platform/Clock.hpp"
#include "platform/ScopedConnection.hpp"
#include "platform/Task.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aurelune {

class NativeMovieView : public Gtk::Overlay {
public:
    static constexpr double kHideDelaySeconds = 4.0;

    // `close` closes the player window, `toggleFullScreen` toggles its full
    // screen. The bars' hiding is timed on `clock` (the system clock when
    // none is given).
    NativeMovieView(std::shared_ptr<NativeMovieModel> model, std::function<void()> close,
                    std::function<void()> toggleFullScreen);
    NativeMovieView(std::shared_ptr<NativeMovieModel> model, std::function<void()> close,
                    std::function<void()> toggleFullScreen, Clock& clock);
    ~NativeMovieView() override;
    NativeMovieView(const NativeMovieView&) = delete;
    NativeMovieView& operator=(const NativeMovieView&) = delete;

    // Shows the bars and hides them again after the delay if the item then
    // plays and the slider is not held.
    void showControls();
    bool controlsShown() const { return m_controls; }

    // The diagnostics panel's slot is shown in place of the end card's.
    bool diagnosticsShown() const { return m_showDiagnostics; }
    void setDiagnosticsShown(bool shown);
    // The panel's close action: hides it and shows the bars.
    void closeDiagnostics();

    Gtk::Box& assistanceSlot() { return m_assistanceSlot; }
    Gtk::Box& endCardSlot() { return m_endCardSlot; }
    Gtk::Box& diagnosticsSlot() { return m_diagnosticsSlot; }

    // The parts, as the user sees them.
    NativeVideoSurface& surface() { return m_surface; }
    Gtk::Widget& hoverLayer() { return m_hoverLayer; }
    Gtk::Box& topBar() { return m_topBar; }
    Gtk::Label& titleLabel() { return m_title; }
    Gtk::Button& detailsButton() { return m_details; }
    Gtk::Button& closeButton() { return m_close; }
    PlayerControlsBar& bottomBar() { return m_bottomBar; }
    Gtk::Box& loadingCard() { return m_loadingCard; }
    Gtk::Label& loadingLabel() { return m_loadingLabel; }
    Gtk::Widget& errorCard() { return *m_errorCard; }
    Gtk::Label& errorText() { return m_errorText; }
    Gtk::Button& retryButton() { return m_retry; }
    Gtk::Button& errorCloseButton() { return m_errorClose; }
    Gtk::Button& errorDetailsButton() { return m_errorDetails; }

protected:
    void on_realize() override;
    void on_unrealize() override;
    void on_map() override;
    void on_unmap() override;

private:
    void build();
    void buildTopBar();
    void buildLoadingCard();
    void buildErrorCard();
    void connectModel();
    void connectControls();
    void connectInput();

    void refresh();
    void refreshControls();
    void onRequestChanged();
    void setControls(bool shown);
    Task<void> autoHideControls();
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void onPointerAt(double x, double y);

    void selectAudioTrack(std::size_t position);
    void selectSubtitleTrack(std::optional<std::size_t> position);
    bool canZap() const;
    void zap(int offset);

    std::shared_ptr<NativeMovieModel> m_model;
    std::function<void()> m_closeWindow;
    std::function<void()> m_toggleFullScreen;
    SystemClock m_systemClock;
    Clock& m_clock;
    PlayerControlsStyle m_style;

    NativeVideoSurface m_surface;
    Gtk::Box m_hoverLayer;
    Gtk::Box m_assistanceSlot{Gtk::Orientation::VERTICAL};

    Gtk::Box m_loadingCard{Gtk::Orientation::VERTICAL, 12};
    Gtk::Spinner m_spinner;
    Gtk::Label m_loadingLabel;

    Gtk::Box* m_errorCard = nullptr;  // managed, inside a width clamp
    Gtk::Label m_errorTitle;
    Gtk::Label m_errorHeading;
    Gtk::Label m_errorText;
    Gtk::Box m_errorButtons{Gtk::Orientation::HORIZONTAL, 16};
    Gtk::Button m_retry;
    Gtk::Button m_errorClose;
    Gtk::Button m_errorDetails;

    Gtk::Box m_topBar{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label m_title;
    Gtk::Button m_details;
    Gtk::Button m_close;

    PlayerControlsBar m_bottomBar;
    Gtk::Box m_endCardSlot{Gtk::Orientation::VERTICAL};
    Gtk::Box m_diagnosticsSlot{Gtk::Orientation::VERTICAL};

    Glib::RefPtr<Gtk::GestureClick> m_click;
    Glib::RefPtr<Gtk::EventControllerMotion> m_motion;
    Glib::RefPtr<Gtk::EventControllerKey> m_keys;

    bool m_controls = true;
    bool m_showDiagnostics = false;
    std::optional<bool> m_closesToEpisodes;  // how the close button reads now
    std::string m_shownKey;
    std::optional<std::pair<double, double>> m_pointer;  // in view coordinates
    TaskHandle m_hideTask;
    std::vector<ScopedConnection> m_connections;
    Lifetime m_lifetime;
};

} // namespace aurelune
