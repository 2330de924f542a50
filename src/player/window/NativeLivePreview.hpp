#pragma once
// A live channel playing inside its tile on the library page: a clipped,
// rounded video surface laid over the web view at the tile's rectangle,
// below the page's top band, with a status pill and a sound button. It has
// a player model of its own, so opening, the status poll and the recovery
// work as in a player window. Sound starts off. Clicks, scrolls and hovering
// go through to the page everywhere but on the sound button.

#include "platform/Json.hpp"
#include "platform/RepeatingTimer.hpp"
#include "platform/ScopedConnection.hpp"
#include "platform/Task.hpp"
#include "player/model/NativeMovieModel.hpp"
#include "player/window/FreeLayout.hpp"
#include "player/window/NativeVideoContainer.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <string>

namespace aurelune {

class NativeLivePreview {
public:
    // Nothing when the key is not a live channel's. The overlay's main
    // child is the web view; the preview's parts stay hidden until the
    // first usable update.
    static std::unique_ptr<NativeLivePreview> create(const std::string& key,
                                                     const std::string& origin,
                                                     Gtk::Overlay& overlay,
                                                     NativeMovieServices services);
    NativeLivePreview(const NativeLivePreview&) = delete;
    NativeLivePreview& operator=(const NativeLivePreview&) = delete;
    ~NativeLivePreview();

    const std::string& key() const { return m_key; }
    // Follows the page's message: the tile's rectangle, "top" and "visible".
    void update(const json::Value& message);
    // Reattaches the current player and shows the model's state; every 0.5 s.
    void refreshStatus();
    // The sound button: sound on or off, or a retry after an error.
    void toggleSound();
    // Stops playback and takes the parts off the overlay at once.
    void stop();

    // What tests read.
    NativeMovieModel& model() { return *m_model; }
    Gtk::Widget& surface() { return m_surface; }
    NativeVideoContainer* video() { return m_video; }
    Gtk::Widget& pill() { return m_pill; }
    Gtk::Spinner& spinner() { return m_spinner; }
    Gtk::Label& badge() { return m_badge; }
    Gtk::Button& soundButton() { return m_sound; }
    bool soundWanted() const { return m_soundWanted; }
    // Frames as last laid out (clip in the overlay, the rest in the clip).
    const PreviewRect& clip() const { return m_clip; }
    std::optional<PreviewRect> frameInClip(const Gtk::Widget& part) const;

private:
    NativeLivePreview(std::string key, Gtk::Overlay& overlay,
                      std::shared_ptr<NativeMovieModel> model, Clock& clock);
    void build();
    void layoutIndicator();
    void playerChanged(const std::shared_ptr<MediaPlayer>& player);
    void applySound(MediaPlayer& player) const;
    bool placeChild(Gtk::Widget* child, Gdk::Rectangle& allocation) const;

    std::string m_key;
    Gtk::Overlay* m_overlay;
    std::shared_ptr<NativeMovieModel> m_model;
    FreeLayout m_surface;
    NativeVideoContainer* m_video = nullptr; // managed, owned by the surface
    FreeLayout m_pill;
    Gtk::Spinner m_spinner;
    Gtk::Label m_badge;
    Gtk::Button m_sound;
    bool m_soundWanted = false;
    bool m_soundShown = false; // as the model's state asks
    bool m_stopped = false;
    PreviewRect m_clip;
    PreviewRect m_videoFrame;
    ScopedConnection m_playerSubscription;
    ScopedConnection m_positionConnection;
    std::unique_ptr<RepeatingTimer> m_timer;
    Lifetime m_lifetime;
};

} // namespace aurelune
