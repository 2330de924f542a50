#include "player/window/NativeMovieController.hpp"

#include "player/aids/PlaybackAids.hpp"
#include "player/window/EpisodeEndCard.hpp"
#include "player/window/FullScreenKeys.hpp"
#include "player/window/NativeMovieView.hpp"
#include "player/window/PlayerWindowStyle.hpp"

namespace aurelune {

namespace {

bool modifierHeld(Gdk::ModifierType state) {
    const auto mask = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                      Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                      Gdk::ModifierType::META_MASK;
    return static_cast<bool>(state & mask);
}

} // namespace

std::shared_ptr<NativeMovieController>
NativeMovieController::create(NativeMovieRequest request, std::string origin,
                              NativeMovieServices services, std::function<void()> onClose,
                              std::unique_ptr<NativeMovieAids> aids) {
    NextEpisodeOffer* nextEpisode = nullptr;
    HttpClient& backendHttp = services.http;
    Clock& clock = services.clock;
    const std::string backendOrigin = origin;
    if (!aids) {
        auto playbackAids = std::make_unique<PlaybackAids>(services.clock, services.defaults);
        nextEpisode = &playbackAids->nextEpisode();
        aids = std::move(playbackAids);
    }
    auto controller = std::make_shared<NativeMovieController>(
        Private{}, std::move(request), std::move(origin), std::move(services), std::move(onClose),
        std::move(aids));
    controller->m_nextEpisode = nextEpisode;
    if (nextEpisode) {
        // Artwork may come from any host: those other than the backend are
        // reached as the rest of the outside traffic, through the system proxy.
        controller->m_outsideHttp = std::make_unique<HttpClient>(clock, HttpClient::Proxy::System);
        controller->m_artworkClients = std::make_unique<EpisodeArtworkClients>(
            backendOrigin, backendHttp, *controller->m_outsideHttp);
    }
    controller->build();
    return controller;
}

NativeMovieController::NativeMovieController(Private, NativeMovieRequest request,
                                             std::string origin, NativeMovieServices services,
                                             std::function<void()> onClose,
                                             std::unique_ptr<NativeMovieAids> aids)
    : m_model(NativeMovieModel::create(std::move(request), std::move(origin), std::move(services),
                                       std::move(aids))),
      m_onClose(std::move(onClose)) {}

NativeMovieController::~NativeMovieController() {
    // An owner that drops a window without closing it still stops playback.
    tearDownWindow();
}

void NativeMovieController::build() {
    stylePlayerWindow(m_window);
    // The window belongs to this controller: closing it hides it, and the
    // owner keeps closed controllers until the next play request.
    m_window.set_hide_on_close(true);
    m_window.set_default_size(kWidth, kHeight);
    m_window.set_title(m_model->request().title);

    // The overlay's actions hold the controller weakly.
    std::weak_ptr<NativeMovieController> weak = weak_from_this();
    auto* view = Gtk::make_managed<NativeMovieView>(
        m_model,
        [weak] {
            if (auto self = weak.lock()) {
                self->close();
            }
        },
        [weak] {
            if (auto self = weak.lock()) {
                self->toggleFullScreen();
            }
        });
    // GTK has no window minimum: the content carries it.
    view->set_size_request(kMinimumWidth, kMinimumHeight);
    view->set_hexpand(true);
    view->set_vexpand(true);
    m_content = view;
    m_window.set_child(*view);
    if (m_nextEpisode) {
        // The offer lives in the model's aids, which the view keeps alive.
        view->endCardSlot().append(*Gtk::make_managed<EpisodeEndCard>(*m_nextEpisode,
                                                                    m_artworkClients.get()));
    }

    m_titleSubscription = m_model->requestChanged().connect(
        [this](const NativeMovieRequest& request) { m_window.set_title(request.title); });

    m_windowConnections.emplace_back(m_window.property_is_active().signal_changed().connect(
        [this] {
            m_model->setWindowActive(m_window.is_active());
            // An automatic next episode never starts in a window without focus.
            if (!m_window.is_active()) {
                m_model->cancelNextEpisodeOffer();
            }
        }));
    m_windowConnections.emplace_back(m_window.signal_close_request().connect(
        [this] {
            close();
            return false;  // the window is already hidden
        },
        false));

    // Capture phase: the window sees these before any control inside it.
    m_keys = Gtk::EventControllerKey::create();
    m_keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            switch (fullScreenKeyAction(keyval, modifierHeld(state), m_window.is_fullscreen())) {
            case FullScreenKeyAction::Leave:
                m_window.unfullscreen();
                return true;
            case FullScreenKeyAction::Toggle:
                toggleFullScreen();
                return true;
            case FullScreenKeyAction::None:
                break;
            }
            ZapEvent event;
            event.kind = ZapEvent::Kind::Key;
            event.leftArrow = keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left;
            event.rightArrow = keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right;
            event.modified = modifierHeld(state);
            return handleZapEvent(event);
        },
        false);
    m_window.add_controller(m_keys);

    m_scroll = Gtk::EventControllerScroll::create();
    m_scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    m_scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_scroll->signal_scroll_begin().connect([this] { m_scrollBegins = true; });
    m_scroll->signal_scroll().connect(
        [this](double dx, double dy) {
            ZapEvent event;
            event.kind = ZapEvent::Kind::Scroll;
            // GTK's dx grows towards the right of the content; the gesture
            // counts the fingers' movement, as the content follows them.
            event.dx = -dx;
            event.dy = dy;
            // GTK on X11 reports touchpad scrolls in wheel units: ask the device.
            auto device = m_scroll->get_current_event_device();
            event.preciseDeltas = m_scroll->get_unit() == Gdk::ScrollUnit::SURFACE ||
                                  (device && device->get_source() == Gdk::InputSource::TOUCHPAD);
            event.gestureBegins = std::exchange(m_scrollBegins, false);
            return handleZapEvent(event);
        },
        false);
    m_window.add_controller(m_scroll);

    m_swipe = Gtk::GestureSwipe::create();
    m_swipe->set_touch_only(true);
    m_swipe->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_swipe->signal_swipe().connect([this](double velocityX, double) {
        ZapEvent event;
        event.kind = ZapEvent::Kind::Swipe;
        event.dx = velocityX;
        if (handleZapEvent(event)) {
            m_swipe->set_state(Gtk::EventSequenceState::CLAIMED);
        }
    });
    m_window.add_controller(m_swipe);
}

bool NativeMovieController::handleZapEvent(const ZapEvent& event) {
    auto decision = aurelune::handleZapEvent(event, m_model->canZap(), m_gesture);
    if (decision.zap != 0) {
        zap(decision.zap);
    }
    return decision.consume;
}

void NativeMovieController::zap(int offset) {
    m_model->zap(offset);
}

bool NativeMovieController::windowVisible() const {
    if (!m_window.get_visible() || !m_window.get_mapped()) {
        return false;
    }
    auto toplevel = std::dynamic_pointer_cast<const Gdk::Toplevel>(m_window.get_surface());
    return !toplevel || (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) !=
                            Gdk::Toplevel::State::MINIMIZED;
}

void NativeMovieController::showWindow() {
    m_window.present();
}

void NativeMovieController::close() {
    if (m_tornDown) {
        return;
    }
    // Hidden first: the owner may be told at once (no report to wait for),
    // and it must no longer count this window as visible by then.
    m_window.set_visible(false);
    tearDownWindow();
}

NativeVideoContainer* NativeMovieController::drawable() const {
    if (!m_model->player() || !m_content) {
        return nullptr;
    }
    return static_cast<NativeMovieView*>(m_content)->surface().container();
}

void NativeMovieController::toggleFullScreen() {
    if (m_window.is_fullscreen()) {
        m_window.unfullscreen();
    } else {
        m_window.fullscreen();
    }
}

void NativeMovieController::tearDownWindow() {
    if (m_tornDown) {
        return;
    }
    m_tornDown = true;
    if (m_keys) {
        m_window.remove_controller(m_keys);
        m_window.remove_controller(m_scroll);
        m_window.remove_controller(m_swipe);
    }
    m_titleSubscription.disconnect();
    m_model->stopPlayback();
    TaskHandle lastReport = m_model->pendingProgress();
    // The routing task holds the controller until the owner has been told.
    if (auto self = weak_from_this().lock()) {
        m_closing = spawn(finishClose(std::move(self), std::move(lastReport)));
    }
}

Task<void> NativeMovieController::finishClose(std::shared_ptr<NativeMovieController> self,
                                              TaskHandle lastReport) {
    if (lastReport) {
        co_await lastReport.completion();
    }
    const auto request = self->m_model->request();
    if (request.kind == "serie" && self->m_onSeriesClosed) {
        self->m_onSeriesClosed(request);
    } else if (self->m_onClose) {
        self->m_onClose();
    }
}

} // namespace aurelune
