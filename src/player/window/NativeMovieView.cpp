/*
 * Stacks the player's picture, cards and bars over one another and redraws them from the model's
 * state. The constructor builds the widgets first, then connects the model, the controls and the
 * input, and last draws the current state once. User actions go to the model or to the window's
 * closures; changes come back through the model's signals, mostly into refresh(), which reads the
 * model again instead of the signal's argument. The bars' visibility runs apart from that:
 * interactions call showControls(), which replaces the one pending hide task.
 */
#include "player/window/NativeMovieView.hpp"

#include "player/aids/PlaybackAssistanceHint.hpp"
#include "player/aids/PlaybackDiagnosticsPanel.hpp"
#include "player/window/WidthClamp.hpp"
#include "platform/Sleep.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/root.h>
#include <gtk/gtk.h>

namespace aurelune {

namespace {

// The card's padding included.
constexpr int kErrorCardMaximumWidth = 580;

// Gives assistive technology a fuller text than the visible label, such as "Retour aux épisodes"
// on a button that reads "Épisodes". The -1 ends GTK's variadic list of property and value pairs.
void setAccessibleLabel(Gtk::Widget& widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label, -1);
}

} // namespace

// m_systemClock is not constructed yet when it is passed here. Only a reference is bound, and the
// target constructor constructs the clock before m_clock, following the order of declaration, so
// that constructor must not read its clock parameter earlier than that.
NativeMovieView::NativeMovieView(std::shared_ptr<NativeMovieModel> model,
                                 std::function<void()> close,
                                 std::function<void()> toggleFullScreen)
    : NativeMovieView(std::move(model), std::move(close), std::move(toggleFullScreen),
                      m_systemClock) {}

// m_clock is a reference: a clock given by the caller must outlive the view.
NativeMovieView::NativeMovieView(std::shared_ptr<NativeMovieModel> model,
                                 std::function<void()> close,
                                 std::function<void()> toggleFullScreen, Clock& clock)
    : m_model(std::move(model)),
      m_closeWindow(std::move(close)),
      m_toggleFullScreen(std::move(toggleFullScreen)),
      m_clock(clock) {
    build();
    connectModel();
    connectControls();
    connectInput();
    // Set before the first refresh, so that a later request change with the same key does not pass
    // for a new item in onRequestChanged().
    m_shownKey = m_model->request().key;
    m_surface.setPlayer(m_model->player());
    refresh();
}

// The hide task works on this view's widgets, so a pending one must not resume after they are
// gone.
NativeMovieView::~NativeMovieView() { m_hideTask.cancel(); }

// The order of the add_overlay() calls is the stacking order, the last one on top: hover layer,
// assistance, loading card, error card, top bar, bottom bar, end card, diagnostics. Moving a call
// changes what covers what and which widget gets the clicks.
void NativeMovieView::build() {
    add_css_class("aurelune-player");
    set_name("native-movie-view");
    // Keys reach the view only through the focus: it takes the focus itself
    // when the bars, which may hold it, go away.
    set_focusable(true);

    m_surface.set_expand(true);
    set_child(m_surface);

    // Transparent, over the whole picture, under the cards and the bars.
    m_hoverLayer.add_css_class("player-hover-layer");
    m_hoverLayer.set_halign(Gtk::Align::FILL);
    m_hoverLayer.set_valign(Gtk::Align::FILL);
    add_overlay(m_hoverLayer);

    m_assistanceSlot.set_halign(Gtk::Align::CENTER);
    m_assistanceSlot.set_valign(Gtk::Align::CENTER);
    add_overlay(m_assistanceSlot);
    m_assistanceSlot.append(*Gtk::make_managed<PlaybackAssistanceHint>(m_model));

    buildLoadingCard();
    buildErrorCard();
    buildTopBar();

    m_bottomBar.set_valign(Gtk::Align::END);
    m_bottomBar.set_halign(Gtk::Align::FILL);
    add_overlay(m_bottomBar);

    // Both slots sit in the same central place, so setDiagnosticsShown() shows one and hides the
    // other.
    for (auto* slot : {&m_endCardSlot, &m_diagnosticsSlot}) {
        slot->set_halign(Gtk::Align::CENTER);
        slot->set_valign(Gtk::Align::CENTER);
        add_overlay(*slot);
    }
    m_diagnosticsSlot.set_margin(20);
    m_diagnosticsSlot.set_visible(false);
    m_diagnosticsSlot.append(*Gtk::make_managed<PlaybackDiagnosticsPanel>(
        m_model, [this] { closeDiagnostics(); }));
}

void NativeMovieView::buildLoadingCard() {
    m_loadingCard.add_css_class("player-loading-card");
    m_loadingCard.set_halign(Gtk::Align::CENTER);
    m_loadingCard.set_valign(Gtk::Align::CENTER);
    m_spinner.set_size_request(32, 32);
    m_loadingCard.append(m_spinner);
    m_loadingLabel.set_wrap(true);
    m_loadingLabel.set_justify(Gtk::Justification::CENTER);
    m_loadingCard.append(m_loadingLabel);
    add_overlay(m_loadingCard);
}

void NativeMovieView::buildErrorCard() {
    // Long texts wrap inside the card's width rather than widen it.
    auto* clamp = Gtk::make_managed<WidthClamp>(kErrorCardMaximumWidth);
    clamp->set_halign(Gtk::Align::CENTER);
    clamp->set_valign(Gtk::Align::CENTER);
    // refresh() shows and hides this box, not the clamp around it, which stays in the overlay all
    // the time.
    m_errorCard = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    m_errorCard->add_css_class("player-error-card");
    clamp->setChild(*m_errorCard);

    m_errorTitle.add_css_class("player-error-title");
    m_errorHeading.add_css_class("player-error-heading");
    m_errorHeading.set_text("La lecture est indisponible");
    m_errorText.add_css_class("player-error-text");
    for (auto* label : {&m_errorTitle, &m_errorHeading, &m_errorText}) {
        // Wrapped onto as many lines as they need; never cut.
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_xalign(0);
        label->set_halign(Gtk::Align::START);
        m_errorCard->append(*label);
    }

    m_retry.set_label("R\u00e9essayer");
    m_retry.add_css_class("player-prominent");
    // Has no label yet: refresh() sets it on failure, because the wording depends on whether the
    // item is live.
    m_errorClose.add_css_class("player-bordered");
    m_errorDetails.set_label("D\u00e9tails techniques");
    m_errorDetails.add_css_class("player-bordered");
    m_errorButtons.set_halign(Gtk::Align::START);
    m_errorButtons.append(m_retry);
    m_errorButtons.append(m_errorClose);
    m_errorButtons.append(m_errorDetails);
    m_errorCard->append(m_errorButtons);
    add_overlay(*clamp);
}

void NativeMovieView::buildTopBar() {
    m_topBar.add_css_class("player-bar-top");
    m_topBar.set_valign(Gtk::Align::START);
    m_topBar.set_halign(Gtk::Align::FILL);
    m_title.add_css_class("player-title");
    // The title takes all the spare width, which pushes the two buttons to the end of the bar. Its
    // text wraps onto two lines at most and then ends in an ellipsis.
    m_title.set_hexpand(true);
    m_title.set_xalign(0);
    m_title.set_wrap(true);
    m_title.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_title.set_lines(2);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_title.set_valign(Gtk::Align::CENTER);
    m_details.set_label("D\u00e9tails techniques");
    m_details.set_valign(Gtk::Align::CENTER);
    // The label comes from the first refresh(), once the kind of item is known.
    m_close.set_valign(Gtk::Align::CENTER);
    m_topBar.append(m_title);
    m_topBar.append(m_details);
    m_topBar.append(m_close);
    add_overlay(m_topBar);
}

void NativeMovieView::connectModel() {
    auto& model = *m_model;
    // A new player goes straight to the surface; no other widget here depends on which player it
    // is.
    m_connections.emplace_back(model.playerChanged().connect(
        [this](const std::shared_ptr<MediaPlayer>& player) { m_surface.setPlayer(player); }));
    m_connections.emplace_back(
        model.requestChanged().connect([this](const NativeMovieRequest&) { onRequestChanged(); }));
    // One generic handler fits signals of different value types, since it ignores the value. Each
    // of these signals therefore costs a full redraw, and refresh() has to stay cheap and
    // repeatable.
    auto redraw = [this](const auto&) { refresh(); };
    m_connections.emplace_back(model.positionChanged().connect(redraw));
    m_connections.emplace_back(model.durationChanged().connect(redraw));
    m_connections.emplace_back(model.pausedChanged().connect(redraw));
    m_connections.emplace_back(model.errorChanged().connect(redraw));
    m_connections.emplace_back(model.recoveryTextChanged().connect(redraw));
    m_connections.emplace_back(model.loadingChanged().connect(redraw));
    m_connections.emplace_back(model.audioChanged().connect(redraw));
    m_connections.emplace_back(model.subtitlesChanged().connect(redraw));
    m_connections.emplace_back(model.zappingErrorChanged().connect(redraw));
    m_connections.emplace_back(model.zappingChanged().connect(redraw));
    m_connections.emplace_back(model.observeAssistanceMessage(redraw));
}

void NativeMovieView::connectControls() {
    m_details.signal_clicked().connect([this] {
        setDiagnosticsShown(true);
        showControls();
    });
    // Closing may end this view: nothing runs after the closure.
    m_close.signal_clicked().connect([this] { m_closeWindow(); });
    m_retry.signal_clicked().connect([this] { m_model->retryPlayback(); });
    m_errorClose.signal_clicked().connect([this] { m_closeWindow(); });
    m_errorDetails.signal_clicked().connect([this] { setDiagnosticsShown(true); });

    auto& bar = m_bottomBar;
    bar.signalPlayPause().connect([this] {
        m_model->togglePlayPause();
        showControls();
    });
    // The bar sends a relative offset and the model takes an absolute target: at position 60, an
    // offset of -10 asks for 50.
    bar.signalSeekBy().connect([this](double offset) {
        m_model->seek(m_model->position() + offset);
        showControls();
    });
    bar.signalZap().connect([this](int offset) {
        zap(offset);
        showControls();
    });
    bar.signalEpisode().connect([this](int offset) {
        m_model->playEpisode(offset);
        showControls();
    });
    bar.signalFullScreen().connect([this] {
        m_toggleFullScreen();
        showControls();
    });
    // Track choices do not restart the hide delay themselves; the closing of the menu does.
    bar.signalAudio().connect([this](std::size_t position) { selectAudioTrack(position); });
    // The bars stay while a menu is open; its closing starts the delay again.
    bar.signalMenuClosed().connect([this] { showControls(); });
    bar.signalSubtitles().connect(
        [this](std::optional<std::size_t> position) { selectSubtitleTrack(position); });

    auto& timeline = bar.timeline();
    // From here seeking() decides which position is drawn, so the controls are redrawn at once
    // instead of at the model's next signal.
    timeline.signalDragBegan().connect([this] {
        showControls();
        refreshControls();
    });
    timeline.signalDragMoved().connect([this](double) { refreshControls(); });
    // The drag's end also restarts the hide delay, as a delay that ran out during the drag left
    // the bars up and ended.
    timeline.signalSeek().connect([this](double target) {
        m_model->seek(target);
        showControls();
        refreshControls();
    });
}

void NativeMovieView::connectInput() {
    // Sits on the hover layer, which is a sibling of the bars and cards: a click on one of their
    // buttons does not pass through here, and the button's own handler decides about the bars.
    m_click = Gtk::GestureClick::create();
    m_click->signal_pressed().connect([this](int, double, double) { showControls(); });
    m_hoverLayer.add_controller(m_click);

    // Over the whole view, bars included: moving the pointer anywhere in
    // the window is an interaction. GTK also reports crossings when widgets
    // appear or vanish under a pointer at rest (the bars hiding); only real
    // movement counts, or resting on a bar would keep the bars up for good.
    m_motion = Gtk::EventControllerMotion::create();
    m_motion->signal_enter().connect([this](double x, double y) { onPointerAt(x, y); });
    m_motion->signal_motion().connect([this](double x, double y) { onPointerAt(x, y); });
    // Forgetting the position makes the next entry count as movement, even at the very point where
    // the pointer left.
    m_motion->signal_leave().connect([this] {
        m_pointer.reset();
        showControls();
    });
    add_controller(m_motion);

    // Ahead of the focused widget, so that the space bar is the play button's
    // wherever the focus is.
    m_keys = Gtk::EventControllerKey::create();
    m_keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_keys->signal_key_pressed().connect(sigc::mem_fun(*this, &NativeMovieView::onKeyPressed),
                                         false);
    add_controller(m_keys);
}

// Compares exact coordinates with the last ones seen. After (100, 700), a second report of (100,
// 700) is dropped, while (101, 700) restarts the delay. An empty m_pointer equals no position, so
// the first report counts.
void NativeMovieView::onPointerAt(double x, double y) {
    const std::pair<double, double> at{x, y};
    if (m_pointer == at) {
        return;
    }
    m_pointer = at;
    showControls();
}

bool NativeMovieView::onKeyPressed(guint keyval, guint, Gdk::ModifierType state) {
    const auto modifiers = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                           Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                           Gdk::ModifierType::HYPER_MASK | Gdk::ModifierType::META_MASK;
    // Read before showControls(), which sets m_controls to true; read later, a space pressed while
    // the bars are hidden would also toggle playback.
    const bool barShown = m_controls;
    const bool space = keyval == GDK_KEY_space && (state & modifiers) == Gdk::ModifierType{};
    // Space with a modifier is treated as any other key. With a track menu open, a plain space is
    // passed on too, so that the menu can use it.
    if (!space || m_bottomBar.menuOpen()) {
        // Any other key counts as an interaction, so that keyboard use
        // keeps the bars up; the key goes on to the focused widget.
        showControls();
        return false;
    }
    // The space bar is the play button's shortcut: it acts only while the
    // bar is shown; while hidden it only brings the bars back.
    if (barShown) {
        m_model->togglePlayPause();
    }
    showControls();
    // Consumed in the capture phase: a focused button does not also get the space and activate
    // itself.
    return true;
}

// The base class runs first here and last in on_unrealize(), so the style is attached only while
// the widget is realized.
void NativeMovieView::on_realize() {
    Gtk::Overlay::on_realize();
    m_style.attach(get_display());
}

void NativeMovieView::on_unrealize() {
    m_style.detach();
    Gtk::Overlay::on_unrealize();
}

// Starts the delay when the view appears; without this the bars would stay up until the first
// interaction.
void NativeMovieView::on_map() {
    Gtk::Overlay::on_map();
    showControls();
}

void NativeMovieView::on_unmap() {
    m_hideTask.cancel();
    // No countdown runs for a player nobody sees.
    m_model->cancelNextEpisodeOffer();
    Gtk::Overlay::on_unmap();
}

// Cancels the earlier task before starting another, so that the delay counts from the latest
// interaction: with calls at 0 s and 3 s, the bars hide at 7 s, not at 4 s.
void NativeMovieView::showControls() {
    setControls(true);
    m_hideTask.cancel();
    m_hideTask = spawn(autoHideControls(), m_lifetime.weak());
}

// The conditions are tested once, when the delay ends. If one of them holds the bars up, the task
// ends without trying again, so whatever lifts that condition must call showControls(), as the
// play button, the slider's seek and the menu's closing do.
Task<void> NativeMovieView::autoHideControls() {
    co_await sleepFor(m_clock, kHideDelaySeconds);
    // An open track menu would close under the user's pointer.
    if (!m_model->paused() && !m_bottomBar.timeline().seeking() && !m_bottomBar.menuOpen()) {
        setControls(false);
    }
}

void NativeMovieView::setControls(bool shown) {
    if (!shown) {
        // A hidden button loses the focus to nobody, and then no key would
        // reach the view; it keeps the focus in the view instead.
        auto* root = get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        // is_ancestor() asks whether the focused widget lies inside the bar, not the reverse. The
        // test has to come before the bars are hidden, while the focus is still there; a focus
        // elsewhere, such as in the error card, is left alone.
        if (focus && (focus->is_ancestor(m_topBar) || focus->is_ancestor(m_bottomBar))) {
            grab_focus();
        }
    }
    m_controls = shown;
    m_topBar.set_visible(shown);
    m_bottomBar.set_visible(shown);
}

// Opening the panel cancels the next-episode offer for good: closing it shows the end card's slot
// again but does not restart the offer. The bars are left to the caller.
void NativeMovieView::setDiagnosticsShown(bool shown) {
    if (shown) {
        m_model->cancelNextEpisodeOffer();
    }
    m_showDiagnostics = shown;
    m_diagnosticsSlot.set_visible(shown);
    m_endCardSlot.set_visible(!shown);
}

void NativeMovieView::closeDiagnostics() {
    setDiagnosticsShown(false);
    showControls();
}

// The request can change while its key stays the same. Such a change is only redrawn; a different
// key also brings the bars up, so that the new title is seen.
void NativeMovieView::onRequestChanged() {
    const auto& key = m_model->request().key;
    refresh();
    if (key != m_shownKey) {
        m_shownKey = key;
        showControls();
    }
}

void NativeMovieView::refresh() {
    const auto& model = *m_model;
    const auto& request = model.request();
    const bool series = request.kind == "serie";
    const bool live = request.isLive();

    m_title.set_text(request.title);
    // m_closesToEpisodes starts empty and so differs from both true and false: the first call
    // always sets the label. Later calls, which come with each position change, touch the button
    // only when the item switches between series and other kinds.
    if (m_closesToEpisodes != series) {
        m_closesToEpisodes = series;
        m_close.set_label(series ? "\u00c9pisodes" : "Fermer");
        setAccessibleLabel(m_close, series ? "Retour aux \u00e9pisodes" : "Fermer le lecteur");
    }

    // An empty error text means no failure. The error card and the assistance slot are never shown
    // together.
    const bool failed = !model.error().empty();
    m_assistanceSlot.set_visible(!failed);
    m_errorCard->set_visible(failed);
    if (failed) {
        m_errorTitle.set_text(request.title);
        m_errorText.set_text(model.error());
        m_errorClose.set_label(live ? "Retour aux cha\u00eenes" : "Revenir");
    }

    // The assistance's message says what the loading card would.
    m_loadingCard.set_visible(model.loading() && model.assistanceMessage().empty());
    // Follows loading alone, so it also spins while the assistance's message keeps the card
    // hidden.
    m_spinner.set_spinning(model.loading());
    m_loadingLabel.set_text(model.recoveryText().empty() ? "Chargement de la vid\u00e9o\u2026"
                                                         : model.recoveryText());
    refreshControls();
}

// Also called without refresh() during a drag, when only the bottom bar changes.
void NativeMovieView::refreshControls() {
    const auto& model = *m_model;
    const auto& request = model.request();
    auto& timeline = m_bottomBar.timeline();
    PlayerControlsState state;
    state.kind = request.kind;
    // During a drag the slider's own position is laid out, or each position signal from the model
    // would pull it back to the playback point. The model's position is still passed separately to
    // update(): playing at 120 with the slider held at 300 gives 300 in the state and 120 as the
    // second argument.
    state.position = timeline.seeking() ? timeline.seekPosition() : model.position();
    state.duration = model.duration();
    state.paused = model.paused();
    state.episodeCount = request.episodes.size();
    state.episodeIndex = model.currentEpisodeIndex();
    state.canZap = canZap();
    state.zappingError = model.zappingError();
    state.audioTracks = model.audio().size();
    m_bottomBar.update(layOutPlayerControls(state), model.position());
    m_bottomBar.setAudioTracks(model.audio());
    m_bottomBar.setSubtitleTracks(model.subtitles());
}

// Marks nothing as selected in the bar itself: the bar's tracks are set from the model in
// refreshControls(), which audioChanged triggers.
void NativeMovieView::selectAudioTrack(std::size_t position) {
    m_model->selectAudioTrack(position);
}

void NativeMovieView::selectSubtitleTrack(std::optional<std::size_t> position) {
    m_model->selectSubtitleTrack(position);
}

// The controller asks the same model function for its keys and gestures, so the bar's buttons and
// those inputs follow one rule.
bool NativeMovieView::canZap() const { return m_model->canZap(); }

void NativeMovieView::zap(int offset) { m_model->zap(offset); }

} // namespace aurelune
