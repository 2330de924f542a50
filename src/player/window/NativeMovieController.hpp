#pragma once
// One player window and the model that plays in it. The window follows the
// item's title, tells the model when it has the focus, turns arrows, swipes
// and touchpad scrolls into channel changes on a live channel, and on close
// stops the model, waits for its last progress report, then calls its owner
// back: onSeriesClosed for an episode, onClose otherwise. Closing twice
// tears down once.

#include "player/model/NativeMovieModel.hpp"
#include "player/window/EpisodeArtworkClients.hpp"
#include "player/window/NativeVideoContainer.hpp"
#include "player/window/ZapGesture.hpp"
#include "platform/HttpClient.hpp"
#include "platform/ScopedConnection.hpp"
#include "platform/Task.hpp"

#include <gtkmm.h>

#include <functional>
#include <memory>

namespace aurelune {

class NextEpisodeOffer;

class NativeMovieController : public std::enable_shared_from_this<NativeMovieController> {
    struct Private {};

public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 760;
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 560;

    // Opens the request at once; the window is not shown until showWindow().
    // Without aids of its own the model gets the real playback aids.
    static std::shared_ptr<NativeMovieController>
    create(NativeMovieRequest request, std::string origin, NativeMovieServices services,
           std::function<void()> onClose, std::unique_ptr<NativeMovieAids> aids = {});
    NativeMovieController(Private, NativeMovieRequest request, std::string origin,
                          NativeMovieServices services, std::function<void()> onClose,
                          std::unique_ptr<NativeMovieAids> aids);
    ~NativeMovieController();
    NativeMovieController(const NativeMovieController&) = delete;
    NativeMovieController& operator=(const NativeMovieController&) = delete;

    void setOnSeriesClosed(std::function<void(const NativeMovieRequest&)> onSeriesClosed) {
        m_onSeriesClosed = std::move(onSeriesClosed);
    }

    void showWindow();
    // Hides the window, then tears down once, however often this is called.
    void close();
    void toggleFullScreen();

    Gtk::Window& window() { return m_window; }
    // On screen: shown, mapped and not minimised.
    bool windowVisible() const;
    const std::shared_ptr<NativeMovieModel>& model() const { return m_model; }
    // The offer behind the end card; null with aids of the caller's own.
    NextEpisodeOffer* nextEpisodeOffer() const { return m_nextEpisode; }
    // The view that shows the current player's pictures: a new player gets
    // a new one. Null while the model has no player.
    NativeVideoContainer* drawable() const;
    // The task that calls the owner back once the window has closed.
    const TaskHandle& closing() const { return m_closing; }

    // Applies a zap event to this window; returns whether it was consumed.
    bool handleZapEvent(const ZapEvent& event);

private:
    void build();
    void tearDownWindow();
    Task<void> finishClose(std::shared_ptr<NativeMovieController> self, TaskHandle lastReport);
    void zap(int offset);

    std::shared_ptr<NativeMovieModel> m_model;
    // The model's next-episode offer, for the end card; absent with other aids.
    NextEpisodeOffer* m_nextEpisode = nullptr;
    // The end card's artwork; declared before the window, which holds the card.
    std::unique_ptr<HttpClient> m_outsideHttp;
    std::unique_ptr<EpisodeArtworkClients> m_artworkClients;
    std::function<void()> m_onClose;
    std::function<void(const NativeMovieRequest&)> m_onSeriesClosed;
    Gtk::Window m_window;
    Gtk::Widget* m_content = nullptr;
    ScopedConnection m_titleSubscription;
    std::vector<ScopedConnection> m_windowConnections;
    Glib::RefPtr<Gtk::EventControllerKey> m_keys;
    Glib::RefPtr<Gtk::EventControllerScroll> m_scroll;
    Glib::RefPtr<Gtk::GestureSwipe> m_swipe;
    ZapGestureState m_gesture;
    bool m_scrollBegins = false;
    bool m_tornDown = false;
    TaskHandle m_closing;
};

} // namespace aurelune
