/*
 * Ties the desktop application together: it starts the backend, builds the web view and the main
 * window, opens the players and ends everything in order. The backend's outcome and the window may
 * be ready in either order, and whichever comes second leads to the page load or the failure
 * alert. The web view's load signals then lift the opening overlay and record which page is shown,
 * which decides whether scripts may be sent to it. Callbacks that may run late test a weak
 * lifetime token first. requestTermination() starts the shutdown, which runs once.
 */
#include "app/MacDelegate.hpp"

#include "app/CloseOnEscape.hpp"
#include "app/DebugEvents.hpp"
#include "app/GstAudioInput.hpp"
#include "app/PocketsphinxRecognizer.hpp"
#include "app/SwitchArguments.hpp"
#include "checks/CinemaCheckConfiguration.hpp"
#include "checks/NativeMovieCheck.hpp"
#include "platform/AvahiDiscovery.hpp"
#include "platform/LibsecretStore.hpp"
#include "remote/GtkPrompter.hpp"
#include "remote/QrPairingImage.hpp"
#include "platform/TaskGroup.hpp"

#include <glib.h>

#include <algorithm>

namespace aurelune {

namespace fs = std::filesystem;

namespace {
constexpr int kWindowWidth = 1360;
constexpr int kWindowHeight = 850;
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 570;
constexpr double kPageLoadTimeoutSeconds = 60;

void startNativeCheck(NativeCheckHost& host, const NativeCheckChoice& choice) {
    switch (choice.check) {
    case NativeCheck::NativePlayer:
        NativeMovieCheck::startNativePlayerCheck(host, choice.argument);
        break;
    case NativeCheck::ProviderBatch:
        NativeMovieCheck::startProviderBatchCheck(host, choice.argument);
        break;
    case NativeCheck::NativeResume:
        NativeMovieCheck::startResumeCheck(host, choice.argument);
        break;
    case NativeCheck::LivePlayback:
        NativeMovieCheck::startLivePlaybackCheck(host, choice.argument);
        break;
    }
}
} // namespace

// A service given in the options takes the place of the real one. Later members receive references
// to earlier ones, such as the store and the prompter, so the class must declare them in this
// order. The window getters read m_window when called, because buildWindow() creates it only
// later.
MacDelegate::MacDelegate(Gtk::Application& application, Options options)
    : m_application(application), m_options(std::move(options)),
      m_dictation(std::make_unique<SearchDictation>(
          m_clock, SearchDictation::Services{std::make_shared<GrantedSpeechPermissions>(),
                                             PocketsphinxRecognizer::factory(),
                                             GstAudioInput::defaultMicrophone()})),
      m_secretStore(m_options.secretStore ? m_options.secretStore
                                          : std::make_shared<LibsecretStore>()),
      m_serviceBrowser(m_options.serviceBrowser ? m_options.serviceBrowser
                                                : std::make_shared<AvahiDiscovery>(m_clock)),
      m_televisionRemote(std::make_unique<remote::RemoteModel>(remote::RemoteModel::Services{
          m_clock, m_defaults, *m_secretStore, *m_serviceBrowser, m_options.televisionClients})),
      m_prompter(m_options.prompter ? m_options.prompter
                                    : std::make_shared<remote::GtkPrompter>(
                                          [this] { return m_window.get(); })),
      m_filePicker(m_options.filePicker ? m_options.filePicker
                                        : std::make_shared<remote::GtkFilePicker>(
                                              [this] { return m_window.get(); })),
      m_televisionFlows(std::make_unique<remote::TelevisionFlows>(
          m_clock, *m_televisionRemote, *m_prompter, *m_filePicker, &remote::readPairingImage)),
      m_bridge(std::make_unique<PageBridge>(*this)) {
    // The application is active while any of its windows has the focus.
    m_windowConnections.push_back(m_application.signal_window_added().connect(
        [this](Gtk::Window* window) {
            m_windowConnections.push_back(window->property_is_active().signal_changed().connect(
                [this] { scheduleActivityCheck(); }));
        }));
}

void MacDelegate::scheduleActivityCheck() {
    // Focus moves in two steps (one window loses it, then another gains it):
    // judge the application once both have happened.
    if (m_activityCheckPending) {
        return;
    }
    // One pending callback is enough: both notices of a focus move lead to a single judgement.
    m_activityCheckPending = true;
    std::weak_ptr<void> alive = m_lifetime.weak();
    Glib::signal_idle().connect_once([this, alive] {
        if (alive.expired()) {
            return;
        }
        m_activityCheckPending = false;
        bool active = applicationActive();
        if (!active) {
            // No next episode starts by itself behind another application,
            // even when the focus came and went within one check.
            for (const auto& player : m_players) {
                player->model()->cancelNextEpisodeOffer();
            }
        }
        // Only a change is published. Going from the main window to a player leaves the
        // application active, so the page hears nothing.
        if (active == m_applicationWasActive) {
            return;
        }
        m_applicationWasActive = active;
        if (active) {
            publishWindowVisibility();
        } else {
            publishWindowHidden();
        }
    });
}

MacDelegate::~MacDelegate() {
    stopLivePreview();
    m_clock.cancel(m_loadTimeout);
    disconnectWebViewPolicy();
    if (m_web) {
        // The handlers carry a raw pointer to this object and the view can outlive it for a
        // moment, so they are disconnected before the reference is dropped.
        for (gulong id : m_webHandlers) {
            g_signal_handler_disconnect(m_web, id);
        }
        // The window keeps its own reference until it goes.
        g_object_unref(m_web);
    }
    // The windows can still emit hide or state signals while the members are being destroyed, and
    // these lambdas would then use a half-destroyed object.
    for (auto& connection : m_windowConnections) {
        connection.disconnect();
    }
}

void MacDelegate::finishLaunching() {
    const auto& arguments = m_options.arguments;
    // Unless the application's start did it already.
    launchBackendAndWebProcess();

    m_cinemaConfiguration =
        cinemaCheckConfiguration(switchArgument(arguments, kCinemaCheckSwitch));
    // A missing configuration means either no switch or an unusable argument; the presence of the
    // switch tells the two apart.
    if (!m_cinemaConfiguration && containsArgument(arguments, kCinemaCheckSwitch)) {
        // An unusable check argument ends the app before anything is built.
        m_application.quit();
        return;
    }

    // The check's pages never touch the user's web data, even when a
    // native check runs instead.
    if (!m_web) {
        // The view exists already when the launch above built it. In a self-check that launch
        // returned early, so the view is made here, with a temporary store if the cinema check
        // runs.
        buildWebView(m_cinemaConfiguration.has_value());
    }
    std::weak_ptr<void> alive = m_lifetime.weak();
    m_dictation->setChanged([this, alive] {
        if (!alive.expired()) {
            m_bridge->publishVoiceState(*m_dictation);
        }
    });
    buildWindow();

    // The native check is chosen before the cinema check, so it is the one that runs when both are
    // asked for. Either way the updater is not started.
    if (auto check = chooseNativeCheck(arguments)) {
        // Each check brings its own fixtures: no backend is launched.
        debugEvent("native-check", std::to_string(static_cast<int>(check->check)));
        startNativeCheck(*this, *check);
        return;
    }
    if (m_cinemaConfiguration) {
        startCinemaLayoutCheck();
        return;
    }

    updates().start();
    // Ready (or failed) before the window was there.
    if (m_backendOutcome) {
        answerBackendOutcome();
    }
}

// May be called before finishLaunching(), which calls it again: the flag makes the second call do
// nothing. A self-check gets neither a backend nor an early web view from here.
void MacDelegate::launchBackendAndWebProcess() {
    if (m_backendLaunching || runsSelfCheck(m_options.arguments)) {
        return;
    }
    m_backendLaunching = true;
    spawn(startBackend(), m_lifetime.weak());
    // The web process starts on a view's first load: an empty document
    // starts it while the backend gets ready. The navigation policy refuses
    // it, so nothing loads and the overlay stays.
    buildWebView(false);
    webkit_web_view_load_html(m_web, "", nullptr);
}

// Creates m_web with its settings, user script and message channel, then connects the load
// handlers. It is meant to run once, since m_web would otherwise lose the reference it owns. With
// `isolatedStore` the session is ephemeral and writes no web data to disk.
void MacDelegate::buildWebView(bool isolatedStore) {
    // The extension that reports each message's frame must be known before
    // the first web process starts.
    if (m_options.bundle) {
        ScriptMessageChannel::prepareContext(
            webkit_web_context_get_default(),
            ScriptMessageChannel::extensionsDirectory(*m_options.bundle));
    }
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Together with the autoplay policy below, this lets a page start playback with sound without
    // a click.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, TRUE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto info = ApplicationInfo::fromBundle(m_options.bundle ? &*m_options.bundle : nullptr);
    // Injected at document start, the script runs before the page's own scripts, and only in the
    // top frame, so embedded frames do not receive it.
    if (auto source = info.userScript()) {
        WebKitUserScript* script = webkit_user_script_new(
            source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    WebKitNetworkSession* session =
        isolatedStore ? webkit_network_session_new_ephemeral() : nullptr;

    // The network session can only be set at construction. Without an isolated store, the null in
    // place of the property name ends the argument list there, so the session after it is not read
    // and the view uses the default one.
    GObject* view = G_OBJECT(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content,
        "website-policies", policies, isolatedStore ? "network-session" : nullptr, session,
        nullptr));
    m_web = WEBKIT_WEB_VIEW(view);
    // A new widget has a floating reference; sinking it gives this object one of its own, which
    // the destructor releases. The view holds the settings, content manager, policies and session
    // itself, so the local references can go.
    g_object_ref_sink(m_web);
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(policies);
    if (session) {
        g_object_unref(session);
    }

    m_channel = std::make_unique<ScriptMessageChannel>(m_web);
    m_messages = m_channel->signalMessage().connect(
        sigc::mem_fun(*m_bridge, &PageBridge::handleScriptMessage));

    // First: an outside target that never answered is handed over before
    // the failure is handled as the library's.
    connectWebViewPolicy();
    m_webHandlers.push_back(
        g_signal_connect(m_web, "load-changed", G_CALLBACK(loadChangedCb), this));
    // After the policy's handler, which may hand a failed outside target to
    // the browser: this one ends the signal, so that no error page loads.
    m_webHandlers.push_back(
        g_signal_connect(m_web, "load-failed", G_CALLBACK(loadFailedCb), this));
}

// Needs m_web from buildWebView(). It sets m_container and m_startup, which the live preview, the
// overlay removal and the failure message depend on.
void MacDelegate::buildWindow() {
    m_window = std::make_unique<Gtk::ApplicationWindow>();
    m_window->set_title(kApplicationName);
    m_window->set_show_menubar(true);
    m_window->set_default_size(kWindowWidth, kWindowHeight);

    m_container = Gtk::make_managed<Gtk::Overlay>();
    // GTK has no window minimum: the content carries it.
    m_container->set_size_request(kMinimumWidth, kMinimumHeight);
    Gtk::Widget* webWidget = Glib::wrap(GTK_WIDGET(m_web));
    webWidget->set_hexpand(true);
    webWidget->set_vexpand(true);
    m_container->set_child(*webWidget);

    m_startup = Gtk::make_managed<MacStartupView>(MacStartupView::kOpeningMessage, iconFile());
    m_container->add_overlay(*m_startup);
    m_window->set_child(*m_container);

    // Closing only hides the window, so the hide signal below is what leads to the test for ending
    // the application.
    m_window->set_hide_on_close(true);
    m_windowConnections.push_back(m_window->signal_hide().connect([this] { endIfNoWindowIsVisible(); }));

    // The surface exists only once the window is realised, so its minimised state cannot be
    // watched earlier.
    m_windowConnections.push_back(m_window->signal_realize().connect([this] {
        auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(m_window->get_surface());
        if (!toplevel) {
            return;
        }
        // The state property also changes for other reasons, such as maximising. The shared flag
        // remembers the last minimised value, so that only a real change of it reaches the page.
        auto minimized = std::make_shared<bool>(false);
        m_windowConnections.push_back(
            toplevel->property_state().signal_changed().connect([this, toplevel, minimized] {
                bool now = (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) ==
                           Gdk::Toplevel::State::MINIMIZED;
                if (now == *minimized) {
                    return;
                }
                *minimized = now;
                if (now) {
                    publishWindowHidden();
                } else {
                    publishWindowVisibility();
                }
            }));
    }));

    // Added to the application so that applicationActive() counts the window and its focus changes
    // are followed from the first one.
    m_application.add_window(*m_window);
    m_window->present();
    debugEvent("window-shown", m_window->get_title());
}

// The path is empty without a bundle or without its resources, and showAbout() then leaves the
// logo out.
fs::path MacDelegate::iconFile() const {
    if (m_options.bundle) {
        if (auto resources = m_options.bundle->resources()) {
            return *resources / "aurelune.svg";
        }
    }
    return {};
}

Task<void> MacDelegate::startBackend() {
    BackendLauncher::Callbacks callbacks;
    callbacks.launched = [this](std::shared_ptr<BackendProcess> process) {
        m_backend = std::move(process);
    };
    // The library page, the players and the test in showsBackendPage() all use m_origin, so it has
    // to be known before a ready outcome is answered.
    callbacks.originChanged = [this](const std::string& origin) { m_origin = origin; };
    m_launcher = std::make_unique<BackendLauncher>(m_clock, std::move(callbacks),
                                                   m_options.backendLaunch);

    // Taking the early backend hands it to this launcher, and EarlyBackend no longer stops it.
    // When there is none, or it was already taken, the launcher starts one from the bundle's
    // locations.
    auto early = m_options.earlyBackend ? m_options.earlyBackend->take() : std::nullopt;
    if (early) {
        m_backendOutcome = co_await m_launcher->run(std::move(*early));
    } else {
        m_backendOutcome = co_await m_launcher->run(
            [this] { return BackendLocations::forBundle(m_options.bundle); });
    }
    // Before the window is there, finishLaunching answers it.
    if (m_window) {
        answerBackendOutcome();
    }
}

// Needs m_backendOutcome and m_window. It runs once per launch: from startBackend() if the window
// was there first, otherwise from finishLaunching().
void MacDelegate::answerBackendOutcome() {
    if (*m_backendOutcome == BackendLauncher::Outcome::Ready) {
        loadPage(m_origin + "/#films");
    } else {
        showBackendFailure();
    }
}

void MacDelegate::loadPage(const std::string& url) {
    debugEvent("page-requested", url);
    webkit_web_view_load_uri(m_web, url.c_str());
    // WebKit has no time-out of its own for a load: give up after a minute.
    m_clock.cancel(m_loadTimeout);
    std::weak_ptr<void> alive = m_lifetime.weak();
    m_loadTimeout = m_clock.schedule(kPageLoadTimeoutSeconds, [this, alive] {
        // A load that ended in time is left alone. Stopping one that hangs makes WebKit report it
        // as failed, so the opening overlay stays in place.
        if (!alive.expired() && webkit_web_view_is_loading(m_web)) {
            webkit_web_view_stop_loading(m_web);
        }
    });
}

void MacDelegate::showBackendFailure() {
    debugEvent("backend-failed", "");
    if (m_startup) {
        // The overlay keeps the failure text, which remains visible after the alert has been
        // dismissed.
        m_startup->showFailure();
    }
    m_failureAlert = std::make_unique<Gtk::MessageDialog>(
        *m_window, "Aurelune ne peut pas démarrer", false, Gtk::MessageType::INFO,
        Gtk::ButtonsType::OK, true);
    m_failureAlert->set_secondary_text(
        std::string("Le service intégré n’a pas démarré. Relancez Aurelune ou contactez ") +
        AURELUNE_SUPPORT_EMAIL + ".");
    // Only hidden here, because destroying the dialog inside its own response signal would pull it
    // away from under the emission.
    m_failureAlert->signal_response().connect([this](int) { m_failureAlert->hide(); });
    m_failureAlert->present();
}

void MacDelegate::loadChangedCb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<MacDelegate*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // Each new load starts without the failure mark, or one failed load would keep the overlay
        // in place after a later good one.
        self->m_loadFailed = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(self->m_web);
        // Recorded at commit, when the new document really replaces the old one.
        // showsBackendPage() therefore never judges by an address that is still only requested.
        self->m_shownPage = uri ? uri : "";
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // The stored id becomes 0 at once, so a later cancel does not name a timer that is already
        // over.
        self->m_clock.cancel(std::exchange(self->m_loadTimeout, 0));
        // WebKit reports a failed load as finished too.
        if (!self->m_loadFailed) {
            self->removeStartupOverlay();
        }
    }
}

gboolean MacDelegate::loadFailedCb(WebKitWebView*, WebKitLoadEvent, char*, GError*,
                                   gpointer data) {
    // WebKit emits this signal before the finished event of the same load, which reads the mark
    // and leaves the overlay alone.
    static_cast<MacDelegate*>(data)->m_loadFailed = true;
    // Handled: WebKit would otherwise load its own error page at the same
    // address, and that load would finish as if the library had shown.
    return TRUE;
}

void MacDelegate::removeStartupOverlay() {
    // Removing the overlay destroys the managed widget, so the pointer is cleared and later loads
    // skip this part. They still publish the visibility, because a new document starts without
    // knowing it.
    if (m_startup) {
        m_container->remove_overlay(*m_startup);
        m_startup = nullptr;
        debugEvent("overlay-removed", webkit_web_view_get_uri(m_web) ?: "");
    }
    publishWindowVisibility();
}

void MacDelegate::endIfNoWindowIsVisible() {
    // Closing the last window of the app, main window or player, ends it.
    // Looked at once the current event is over: a play request closes the
    // old player windows just before it opens the new one.
    std::weak_ptr<void> alive = m_lifetime.weak();
    Glib::signal_idle().connect_once([this, alive] {
        if (alive.expired() || (m_window && m_window->get_visible())) {
            return;
        }
        bool checkWindowVisible = std::any_of(
            m_checkWindows.begin(), m_checkWindows.end(), [](const auto& weak) {
                auto controller = weak.lock();
                return controller && controller->windowVisible();
            });
        // Settings and About windows are not looked at here, so one of them left open does not
        // keep the application running.
        if (!anyPlayerWindowVisible() && !checkWindowVisible) {
            requestTermination();
        }
    });
}

MediaPlayerFactory& MacDelegate::playerFactory() {
    // The VLC engine is created when the first player or preview needs it, and every later one
    // shares it.
    if (!m_playerFactory) {
        m_engine = VlcInstance::create(m_options.engineArguments);
        m_playerFactory = std::make_unique<VlcMediaPlayerFactory>(m_engine);
    }
    return *m_playerFactory;
}

NativeMovieServices MacDelegate::playerServices() {
    std::weak_ptr<void> alive = m_lifetime.weak();
    // The players get references to this object's clock, HTTP client and defaults. The activity
    // test answers false once this object has gone.
    return NativeMovieServices{m_clock, m_http, m_defaults, playerFactory(),
                               [this, alive] { return !alive.expired() && applicationActive(); }};
}

void MacDelegate::stopLivePreview() {
    // Does nothing without a preview, so both shutdown() and the destructor can call it.
    if (m_livePreview) {
        m_livePreview->stop();
        m_livePreview.reset();
    }
}

std::optional<std::string> MacDelegate::livePreviewKey() const {
    return m_livePreview ? std::optional<std::string>(m_livePreview->key()) : std::nullopt;
}

bool MacDelegate::startLivePreview(const std::string& key) {
    // There is nothing to place the preview in until buildWindow() has made the container.
    if (!m_container) {
        return false;
    }
    // When creation fails m_livePreview is null, so livePreviewKey() reports none and updates are
    // ignored.
    m_livePreview = NativeLivePreview::create(key, m_origin, *m_container, playerServices());
    return m_livePreview != nullptr;
}

void MacDelegate::updateLivePreview(const json::Value& message) {
    if (m_livePreview) {
        m_livePreview->update(message);
    }
}

// m_players keeps the controller alive until closeAllPlayers() or the end of the application. A
// player whose window was closed therefore stays in the list, and windowVisible() tells it from an
// open one.
void MacDelegate::openNativePlayer(const NativeMovieRequest& request,
                                   std::function<void()> onClose,
                                   std::function<void(const NativeMovieRequest&)> onSeriesClosed) {
    auto controller = NativeMovieController::create(request, m_origin, playerServices(),
                                                    std::move(onClose));
    // Set before the window is shown, so that a quick close already finds the callback.
    controller->setOnSeriesClosed(std::move(onSeriesClosed));
    m_application.add_window(controller->window());
    std::weak_ptr<NativeMovieController> weak = controller;
    m_windowConnections.push_back(
        controller->window().signal_hide().connect([this] { endIfNoWindowIsVisible(); }));
    m_players.push_back(controller);
    controller->showWindow();
    debugEvent("player-opened", request.key);
}

std::shared_ptr<NativeMovieController>
MacDelegate::openCheckWindow(const NativeMovieRequest& request, const std::string& origin) {
    // The caller must keep the returned pointer, because m_checkWindows holds only a weak one. The
    // window is not shown here, and expired entries are dropped whenever a new one is added.
    auto controller = NativeMovieController::create(request, origin, playerServices(), [] {});
    m_application.add_window(controller->window());
    m_windowConnections.push_back(
        controller->window().signal_hide().connect([this] { endIfNoWindowIsVisible(); }));
    std::erase_if(m_checkWindows, [](const auto& weak) { return weak.expired(); });
    m_checkWindows.push_back(controller);
    debugEvent("check-window", request.title);
    return controller;
}

void MacDelegate::openNativePlayer(const NativeMovieRequest& request) {
    std::weak_ptr<void> alive = m_lifetime.weak();
    // Both callbacks report to the page through the bridge, and both may run after this object has
    // gone, hence the token.
    openNativePlayer(
        request,
        [this, alive] {
            if (!alive.expired()) {
                m_bridge->refreshLibraryAfterPlayerClosed();
            }
        },
        [this, alive](const NativeMovieRequest& closed) {
            if (!alive.expired()) {
                m_bridge->notifySeriesPlaybackClosed(closed);
            }
        });
}

bool MacDelegate::showsBackendPage() const {
    // Judged by the last committed page, so it is false before the web view exists and while
    // another site is in the main frame.
    return m_web && PageBridge::acceptsPage(m_shownPage, m_origin);
}

void MacDelegate::startDictation() {
    // Spawned here, not later: the stop and the preparation happen before
    // the page's next message, so a "voiceStop" right after always wins.
    spawn(m_dictation->start(), m_dictation->weak());
}

void MacDelegate::stopDictation() { m_dictation->stop(); }

void MacDelegate::callPage(const PageCall& call) {
    // A link may have taken the main frame to another site: what is meant
    // for the library page never goes there.
    if (showsBackendPage()) {
        PageCalls::run(m_web, call);
    }
}

void MacDelegate::showApplicationMissing(const std::string& name) {
    VpnApplications::showApplicationMissingAlert(m_window.get(), name);
}

void MacDelegate::closeAllPlayers() {
    // Their last reports may still be on the way: termination waits for them.
    std::erase_if(m_closingPlayers, [](const TaskHandle& t) { return t.finished(); });
    // The handle from closing() is kept apart from the player, so shutdown() can still wait for
    // the last reports once m_players is empty.
    for (const auto& player : m_players) {
        player->close();
        m_closingPlayers.push_back(player->closing());
    }
    m_players.clear();
}

bool MacDelegate::anyPlayerWindowVisible() const {
    for (const auto& player : m_players) {
        if (player->windowVisible()) {
            return true;
        }
    }
    return false;
}

bool MacDelegate::applicationActive() const {
    // Only windows handed to add_window() are seen here, which is why players, settings and the
    // About dialog are added to the application.
    for (auto* window : m_application.get_windows()) {
        if (window->is_active()) {
            return true;
        }
    }
    return false;
}

bool MacDelegate::mainWindowOnScreen() const {
    if (!m_window || !m_window->get_visible() || !m_window->get_mapped()) {
        return false;
    }
    auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(m_window->get_surface());
    // Being visible and mapped does not rule out a minimised window, so the surface is asked as
    // well. Without a toplevel surface the window counts as on screen.
    return !toplevel || (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) !=
                            Gdk::Toplevel::State::MINIMIZED;
}

bool MacDelegate::mainWindowHasSheet() const {
    // Every modal window on top of the main one counts: alerts, the About
    // dialog, script panels, update windows.
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window != m_window.get() && window->get_visible() && window->get_modal() &&
            window->get_transient_for() == m_window.get()) {
            return true;
        }
    }
    return false;
}

bool MacDelegate::canPresentUpdate() const {
    // Each condition must hold, so that an update window does not cover a film, a live preview or
    // another modal window, nor appear while another application is in use.
    return applicationActive() && mainWindowOnScreen() && !mainWindowHasSheet() &&
           !m_webPlaybackBusy && !m_livePreview && !anyPlayerWindowVisible();
}

// Made on first use. The options can replace the whole updater with makeUpdater, or only the
// settings of the feed updater with updateFeed; otherwise the address and key built into the
// program apply.
MacUpdates& MacDelegate::updates() {
    if (!m_updates) {
        std::weak_ptr<void> alive = m_lifetime.weak();
        UpdaterFactory make = m_options.makeUpdater;
        if (!make) {
            make = [this, alive](UpdaterDelegate& answers) -> std::unique_ptr<Updater> {
                FeedUpdaterSettings settings;
                if (m_options.updateFeed) {
                    settings = *m_options.updateFeed;
                } else {
                    settings.feedUrl = AURELUNE_UPDATE_FEED;
                    settings.publicKey = AURELUNE_UPDATE_PUBLIC_KEY;
                    settings.bundle = m_options.bundle;
                }
                return std::make_unique<FeedUpdater>(
                    answers, m_clock, m_defaults, std::move(settings),
                    [this, alive]() -> Gtk::Window* {
                        return alive.expired() ? nullptr : m_window.get();
                    },
                    [this, alive](const fs::path& staged) {
                        if (!alive.expired()) {
                            requestRelaunch(staged);
                        }
                    });
            };
        }
        m_updates = std::make_unique<MacUpdates>(
            m_clock, [this, alive] { return !alive.expired() && canPresentUpdate(); },
            std::move(make));
    }
    return *m_updates;
}

void MacDelegate::requestRelaunch(const fs::path& staged) {
    debugEvent("relaunch-requested", staged.string());
    // Nothing is relaunched at this point: the path is stored first, and the application then ends
    // the usual way, with the players and the backend stopped.
    m_relaunch = staged;
    requestTermination();
}

void MacDelegate::publishWindowVisibility() {
    // Being on screen is not enough: a main window behind another application counts as hidden for
    // the page.
    evaluateVisibilityScript(applicationActive() && mainWindowOnScreen());
}

void MacDelegate::publishWindowHidden() { evaluateVisibilityScript(false); }

void MacDelegate::evaluateVisibilityScript(bool visible) {
    if (!showsBackendPage()) {
        return;
    }
    // The flag is set before the event is sent, so a listener that reads it gets the new value.
    std::string script = std::string("window.aureluneWindowVisible = ") +
                         (visible ? "true" : "false") +
                         "; window.dispatchEvent(new Event('aurelune-window-visibility'));";
    webkit_web_view_evaluate_javascript(m_web, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void MacDelegate::requestTermination() {
    if (m_terminating) {
        // Closing the windows during shutdown() emits hide, and that leads back here through
        // endIfNoWindowIsVisible(). The flag keeps a second shutdown from starting.
        return;
    }
    m_terminating = true;
    // A running check opens nothing more.
    m_checkLifetime.reset();
    spawn(shutdown(), m_lifetime.weak());
}

Task<void> MacDelegate::shutdown() {
    answerScriptPanels();
    m_dictation->stop();
    // Starts from the players that closed earlier, whose reports may still be on the way, and adds
    // those still open now.
    stopLivePreview();
    // Player windows close first and their last progress reports are given a
    // bounded time to reach the backend; only then does the backend stop.
    std::vector<TaskHandle> lastReports = m_closingPlayers;
    for (const auto& player : m_players) {
        player->close();
        lastReports.push_back(player->closing());
    }
    // Check windows are closed as well, but nothing waits for them.
    for (const auto& weak : m_checkWindows) {
        if (auto controller = weak.lock()) {
            controller->close();
        }
    }
    m_activeCheckController.reset();
    // The wait ends after playerDrainSeconds even if a report is stuck, so a backend that no
    // longer answers cannot keep the application open.
    co_await waitForAll(m_clock, std::move(lastReports), m_options.playerDrainSeconds);

    // m_backend stays null when no process was launched, as in a self-check.
    if (m_backend && m_backend->isRunning()) {
        m_backend->terminate();
        debugEvent("backend-terminated", std::to_string(m_backend->pid()));
    }
    // Emitted before quit(), so its listeners run while the main loop is still there.
    m_terminated.emit();
    m_application.quit();
}

void MacDelegate::showAbout() {
    // Each call builds a new dialog, and the assignment destroys the previous one if it was still
    // kept.
    m_about = std::make_unique<Gtk::AboutDialog>();
    auto* about = m_about.get();
    auto info = ApplicationInfo::fromBundle(m_options.bundle ? &*m_options.bundle : nullptr);
    about->set_program_name(info.name);
    about->set_version(info.version + " (" + info.build + ")");
    about->set_comments("Votre cinéma prend place.");
    about->set_website(AURELUNE_WEBSITE);
    if (auto icon = iconFile(); !icon.empty()) {
        try {
            about->set_logo(Gdk::Texture::create_from_filename(icon.string()));
        } catch (const Glib::Error& error) {
            // Without an image loader for the icon the dialog goes without it.
            g_warning("No logo for the About dialog: %s", error.what());
        }
    }
    if (m_window) {
        about->set_transient_for(*m_window);
    }
    about->set_modal(true);
    about->set_hide_on_close(true);
    closeOnEscape(*about);
    // A window of the app: focus, Quit and the visibility notice see it.
    m_application.add_window(*about);

    about->present();
}

void MacDelegate::showSettings() {
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<Gtk::Window>();
        m_settingsWindow->set_title("Réglages");
        m_settingsWindow->set_resizable(false);
        // Closing hides the window instead of destroying it, so the next call presents the same
        // one again.
        m_settingsWindow->set_hide_on_close(true);
        auto* text = Gtk::make_managed<Gtk::Label>(
            "Les réglages et le compte se trouvent dans la fenêtre Aurelune.");
        text->set_margin(24);
        m_settingsWindow->set_child(*text);
        if (m_window) {
            m_settingsWindow->set_transient_for(*m_window);
        }
        closeOnEscape(*m_settingsWindow);
        m_application.add_window(*m_settingsWindow);
    }
    m_settingsWindow->present();
}

void MacDelegate::sendToTelevision(const json::Value& payload) {
    // The caller does not wait for the flow, whose task is tied to this object's lifetime.
    spawn(m_televisionFlows->sendToTelevision(payload), m_lifetime.weak());
}

Task<bool> MacDelegate::pairTelevision() { co_return co_await m_televisionFlows->pairTelevision(); }

Task<bool> MacDelegate::pairTelevisionFromPhoto() {
    co_return co_await m_televisionFlows->pairTelevisionFromPhoto();
}

} // namespace aurelune
