#pragma once
// The application's owner of everything long-lived: the main window and its
// web view, the start-up overlay, the backend process, the player windows.
// It runs the start-up sequence, tells the page when the window is hidden or
// shown, and terminates in order: players first, then the backend.

#include "app/ApplicationInfo.hpp"
#include "app/BackendLauncher.hpp"
#include "app/BackendProcess.hpp"
#include "app/EarlyBackend.hpp"
#include "app/MacStartupView.hpp"
#include "app/FeedUpdater.hpp"
#include "app/MacUpdates.hpp"
#include "app/NavigationHosts.hpp"
#include "app/PageBridge.hpp"
#include "app/PageBridgeHost.hpp"
#include "app/ScriptMessageChannel.hpp"
#include "app/ScriptPanel.hpp"
#include "app/SearchDictation.hpp"
#include "checks/CinemaCheck.hpp"
#include "checks/CinemaCheckHost.hpp"
#include "checks/NativeCheckHost.hpp"
#include "platform/ScopedConnection.hpp"
#include "player/window/NativeLivePreview.hpp"
#include "player/window/NativeMovieController.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "platform/Bundle.hpp"
#include "platform/Clock.hpp"
#include "platform/HttpClient.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/SecretStore.hpp"
#include "platform/ServiceBrowser.hpp"
#include "remote/Prompter.hpp"
#include "remote/RemoteModel.hpp"
#include "remote/TelevisionFlows.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aurelune {

class MacDelegate final : public PageBridgeHost, public NativeCheckHost, public CinemaCheckHost {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::optional<Bundle> bundle;
        BackendLaunchSettings backendLaunch;
        // A backend the launch started before the application existed; the
        // launcher takes it instead of starting one.
        std::shared_ptr<EarlyBackend> earlyBackend;
        // Bounded wait for the players' last progress reports at termination.
        double playerDrainSeconds = 3.0;
        // Extra engine arguments (tests run without a sound device).
        std::vector<std::string> engineArguments;
        // The television remote's keyring, discovery and clients; empty:
        // the desktop's own.
        std::shared_ptr<SecretStore> secretStore;
        std::shared_ptr<ServiceBrowser> serviceBrowser;
        remote::RemoteModel::ClientFactory televisionClients;
        // The remote's dialogs and photo choice; empty: GTK's, on the main window.
        std::shared_ptr<remote::Prompter> prompter;
        std::shared_ptr<remote::FilePicker> filePicker;
        // The application's updater; the feed updater when unset, with the
        // feed and key of the build unless `updateFeed` says otherwise.
        UpdaterFactory makeUpdater;
        std::optional<FeedUpdaterSettings> updateFeed;
        // The outside hosts of the web view's navigation policy.
        NavigationHosts navigationHosts = NavigationHosts::ofBuild();
        // Hands an address to the default browser (or mail application);
        // empty: the desktop's handler for its scheme, result unchecked.
        std::function<void(const std::string&)> openInBrowser;
    };

    MacDelegate(Gtk::Application& application, Options options);
    ~MacDelegate() override;
    MacDelegate(const MacDelegate&) = delete;
    MacDelegate& operator=(const MacDelegate&) = delete;

    // Starts the backend of a normal start (a self-check has none), or takes
    // the one the launch started early, and the web view's web process, and
    // returns at once: both get ready while the window is built. At most
    // once; finishLaunching calls it when nothing did.
    void launchBackendAndWebProcess();

    // Builds the main window and starts the backend (or a self-check).
    void finishLaunching();

    // Orderly termination; quits the application once done. Safe to call
    // more than once (the window's close, the Quit action, SIGTERM).
    void requestTermination();

    void showAbout() override;
    void showSettings();

    // Player windows opened from the page. Closed windows stay listed until
    // the next play request or termination.
    void openNativePlayer(const NativeMovieRequest& request, std::function<void()> onClose,
                          std::function<void(const NativeMovieRequest&)> onSeriesClosed);

    // What the page bridge asks of the delegate.
    const std::string& origin() const override { return m_origin; }
    bool cinemaCheckActive() const override { return m_cinemaConfiguration.has_value(); }
    void callPage(const PageCall& call) override;
    void closeAllPlayers() override;
    void openNativePlayer(const NativeMovieRequest& request) override;
    bool anyPlayerWindowVisible() const override;
    void stopLivePreview() override;
    std::optional<std::string> livePreviewKey() const override;
    bool startLivePreview(const std::string& key) override;
    void updateLivePreview(const json::Value& message) override;
    NativeLivePreview* livePreview() const { return m_livePreview.get(); }
    void startDictation() override;
    void stopDictation() override;
    // Made on first use; started only at a normal start.
    MacUpdates& updates() override;
    // Whether an update window or an install relaunch may come now: the
    // app is active, its main window on screen with no sheet, the page idle,
    // no live preview and no player window on screen.
    bool canPresentUpdate() const;
    // Ends the app in order, then the staged bundle tree replaces the
    // running one and its executable is started (AureluneMacApp::runMain).
    void requestRelaunch(const std::filesystem::path& staged);
    const std::optional<std::filesystem::path>& relaunchRequest() const { return m_relaunch; }
    void setWebPlaybackBusy(bool busy) override { m_webPlaybackBusy = busy; }
    // Runs the send flow in a task of its own and returns at once.
    void sendToTelevision(const json::Value& payload) override;
    Task<bool> pairTelevision();
    Task<bool> pairTelevisionFromPhoto();
    UserDefaults& userDefaults() override { return m_defaults; }
    void showApplicationMissing(const std::string& name) override;
    const std::vector<std::shared_ptr<NativeMovieController>>& players() const {
        return m_players;
    }

    // What the native self-checks ask of the delegate.
    std::shared_ptr<NativeMovieController> openCheckWindow(const NativeMovieRequest& request,
                                                           const std::string& origin) override;
    std::shared_ptr<NativeMovieController>& activeController() override {
        return m_activeCheckController;
    }
    void terminate() override { requestTermination(); }
    // What the cinema layout check asks of the main window.
    WebKitWebView* cinemaWebView() override { return m_web; }
    void resizeCinemaContent(int width, int height) override;
    std::weak_ptr<void> checkLifetime() override { return m_checkLifetime; }

    // What tests read.
    Gtk::Window* window() { return m_window.get(); }
    WebKitWebView* web() const { return m_web; }
    MacStartupView* startupOverlay() const { return m_startup; }
    Gtk::Window* settingsWindow() const { return m_settingsWindow.get(); }
    Gtk::Window* aboutDialog() const { return m_about.get(); }
    std::shared_ptr<BackendProcess> backend() const { return m_backend; }
    bool webPlaybackBusy() const { return m_webPlaybackBusy; }
    Clock& clock() override { return m_clock; }
    SearchDictation& dictation() { return *m_dictation; }
    remote::RemoteModel& televisionRemote() { return *m_televisionRemote; }
    HttpClient& http() { return m_http; }
    UserDefaults& defaults() { return m_defaults; }

    sigc::signal<void()>& signalTerminated() { return m_terminated; }

    // The public site's page for a local privacy or terms page of the
    // backend origin, else nothing.
    std::optional<std::string> publicPageURL(std::string_view url) const;
    // The page's confirmation and text-input panels now open; while any is,
    // the main window counts as showing a sheet.
    const std::vector<std::unique_ptr<ScriptPanel>>& scriptPanels() const {
        return m_scriptPanels;
    }
    bool scriptPanelOpen() const;

private:
    Task<void> startBackend();
    // Loads the library page or shows the failure, once the window is built.
    void answerBackendOutcome();
    Task<void> shutdown();
    void buildWebView(bool isolatedStore);
    void buildWindow();
    void loadPage(const std::string& url);
    void removeStartupOverlay();
    void publishWindowVisibility();
    void publishWindowHidden();
    void evaluateVisibilityScript(bool visible);
    bool showsBackendPage() const;
    bool applicationActive() const;
    bool mainWindowOnScreen() const;
    bool mainWindowHasSheet() const;
    void showBackendFailure();
    std::filesystem::path iconFile() const;
    MediaPlayerFactory& playerFactory();
    NativeMovieServices playerServices();
    void endIfNoWindowIsVisible();
    void scheduleActivityCheck();

    void startCinemaLayoutCheck();

    // The web view's navigation policy and script panels.
    void connectWebViewPolicy();
    void disconnectWebViewPolicy();
    void decideNavigationPolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void handleNewWindowRequest(WebKitNavigationAction* action);
    bool handleScriptDialog(WebKitScriptDialog* dialog);
    void runTextInputPanel(WebKitScriptDialog* dialog, const std::string& prompt);
    void runConfirmPanel(WebKitScriptDialog* dialog, const std::string& message);
    void keepScriptPanel(std::unique_ptr<ScriptPanel> panel);
    void answerScriptPanels();
    bool openUnreachableTarget(const char* uri, GError* error);
    void openInBrowser(const std::string& url);
    static gboolean decidePolicyCb(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* createCb(WebKitWebView* view, WebKitNavigationAction* action,
                               gpointer self);
    static gboolean scriptDialogCb(WebKitWebView* view, WebKitScriptDialog* dialog,
                                   gpointer self);
    static gboolean runFileChooserCb(WebKitWebView* view, WebKitFileChooserRequest* request,
                                     gpointer self);
    static void downloadStartedCb(WebKitNetworkSession* session, WebKitDownload* download,
                                  gpointer self);
    static gboolean unreachableTargetCb(WebKitWebView* view, WebKitLoadEvent event, char* uri,
                                        GError* error, gpointer self);

    static void loadChangedCb(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean loadFailedCb(WebKitWebView* view, WebKitLoadEvent event, char* uri,
                                 GError* error, gpointer self);

    Gtk::Application& m_application;
    Options m_options;
    SystemClock m_clock;
    HttpClient m_http{m_clock, HttpClient::Proxy::None};
    UserDefaults m_defaults{UserDefaults::standardPath()};

    bool m_webPlaybackBusy = true;
    std::unique_ptr<MacUpdates> m_updates;
    std::optional<std::filesystem::path> m_relaunch;
    std::unique_ptr<Gtk::ApplicationWindow> m_window;
    Gtk::Overlay* m_container = nullptr;
    WebKitWebView* m_web = nullptr;
    MacStartupView* m_startup = nullptr;
    std::shared_ptr<BackendProcess> m_backend;
    std::unique_ptr<SearchDictation> m_dictation;
    std::shared_ptr<SecretStore> m_secretStore;
    std::shared_ptr<ServiceBrowser> m_serviceBrowser;
    // Made at start, in self-check modes too: it loads the paired
    // televisions, browses and polls the first.
    std::unique_ptr<remote::RemoteModel> m_televisionRemote;
    std::shared_ptr<remote::Prompter> m_prompter;
    std::shared_ptr<remote::FilePicker> m_filePicker;
    std::unique_ptr<remote::TelevisionFlows> m_televisionFlows;
    std::string m_origin = "http://127.0.0.1:0";
    std::unique_ptr<BackendLauncher> m_launcher;
    bool m_backendLaunching = false;
    std::optional<BackendLauncher::Outcome> m_backendOutcome;
    std::unique_ptr<Gtk::Window> m_settingsWindow;
    std::unique_ptr<Gtk::AboutDialog> m_about;
    std::unique_ptr<Gtk::MessageDialog> m_failureAlert;
    bool m_activityCheckPending = false;
    bool m_applicationWasActive = false;
    // Close tasks of windows a play request closed: termination waits for them.
    std::vector<TaskHandle> m_closingPlayers;
    std::shared_ptr<VlcInstance> m_engine;
    std::unique_ptr<VlcMediaPlayerFactory> m_playerFactory;
    std::vector<std::shared_ptr<NativeMovieController>> m_players;
    std::unique_ptr<NativeLivePreview> m_livePreview;
    // The self-checks' windows, held by the checks; closed at termination,
    // when the checks' tasks also end.
    std::vector<std::weak_ptr<NativeMovieController>> m_checkWindows;
    std::shared_ptr<NativeMovieController> m_activeCheckController;
    std::shared_ptr<char> m_checkLifetime = std::make_shared<char>(0);
    // The bridge outlives the channel that feeds it.
    std::unique_ptr<PageBridge> m_bridge;
    std::unique_ptr<ScriptMessageChannel> m_channel;
    ScopedConnection m_messages;

    // Read once at launch; the check runs on it in the main window.
    std::optional<json::Value> m_cinemaConfiguration;
    std::shared_ptr<CinemaCheck> m_cinemaCheck;
    std::vector<std::unique_ptr<ScriptPanel>> m_scriptPanels;
    std::string m_dialogSecret;
    WebKitNetworkSession* m_session = nullptr;
    gulong m_downloadHandler = 0;

    bool m_loadFailed = false;
    // The address of the document the main frame shows, from its last
    // committed load: the view's "uri" moves on as soon as a load starts,
    // while the old document still runs.
    std::string m_shownPage;
    TimerId m_loadTimeout = 0;
    bool m_terminating = false;
    std::vector<gulong> m_webHandlers;
    std::vector<sigc::connection> m_windowConnections;
    sigc::signal<void()> m_terminated;
    Lifetime m_lifetime;
};

} // namespace aurelune
