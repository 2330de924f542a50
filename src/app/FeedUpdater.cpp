/*
 * Runs the update cycle as one task at a time, held in m_work: a check fetches and reads the feed,
 * a silent download may stage the bundle, and the install hands the staged path to the relaunch
 * callback. start() has to succeed before either kind of check does its work. m_offer and m_staged
 * belong together, so an offer of another version discards the staged tree. m_answersUser decides
 * whether results appear in windows, and the user can switch it on while a background check is
 * waiting.
 */
#include "app/FeedUpdater.hpp"

#include "app/BundleSwap.hpp"
#include "app/MacVersionDisplay.hpp"
#include "app/UpdateArchive.hpp"

namespace aurelune {

namespace fs = std::filesystem;

FeedUpdater::FeedUpdater(UpdaterDelegate& delegate, Clock& clock, UserDefaults& defaults,
                         FeedUpdaterSettings settings, std::function<Gtk::Window*()> parent,
                         Relaunch relaunch)
    : m_delegate(delegate), m_clock(clock), m_defaults(defaults), m_settings(std::move(settings)),
      m_relaunch(std::move(relaunch)), m_windows(std::move(parent)) {
    // An empty file name selects the constructor without a certificate argument, so an empty path
    // never reaches the client.
    m_http = m_settings.trustedCertificatesFile.empty()
                 ? std::make_unique<HttpClient>(m_clock, HttpClient::Proxy::System)
                 : std::make_unique<HttpClient>(m_clock, HttpClient::Proxy::System,
                                                m_settings.trustedCertificatesFile);
    m_windows.setSessionEnded([this] { m_delegate.didFinishUpdateSession(); });
}

FeedUpdater::~FeedUpdater() {
    // Cancelled before the discard, since a download still under way would set m_staged again.
    m_work.cancel();
    // An update never installed leaves nothing beside the bundle.
    discardStaged();
}

std::optional<std::string> FeedUpdater::start() {
    // Each refusal returns its reason and leaves m_started false with no timer, so background
    // checks stay idle. The bundle is required here because download() dereferences it without a
    // test of its own.
    if (m_settings.feedUrl.empty()) {
        return std::string("aucune adresse de flux de mises à jour n’est configurée");
    }
    if (m_settings.publicKey.empty()) {
        return std::string("aucune clé de signature des mises à jour n’est configurée");
    }
    if (!UpdateArchive::publicKeyIsUsable(m_settings.publicKey)) {
        return std::string("la clé de signature des mises à jour est invalide");
    }
    if (!m_settings.bundle) {
        return std::string("l’application ne tourne pas depuis son dossier d’application");
    }
    m_started = true;
    // The setting is read at each tick, so turning automatic checks off or on takes effect without
    // a new timer. The weak token stops a tick that arrives after this object has gone.
    std::weak_ptr<void> alive = m_lifetime.weak();
    m_daily = std::make_unique<RepeatingTimer>(m_clock, kCheckInterval, [this, alive] {
        if (!alive.expired() && automaticallyChecksForUpdates()) {
            checkInBackground();
        }
    });
    return std::nullopt;
}

bool FeedUpdater::setting(const char* key, bool fallback) const {
    auto value = m_defaults.get(key);
    // A missing value and one of another type, such as a string, both give the fallback.
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    return setting(kAutomaticChecksKey, true);
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on) {
    m_defaults.set(kAutomaticChecksKey, on);
}

bool FeedUpdater::automaticallyDownloadsUpdates() const {
    return setting(kAutomaticDownloadsKey, false);
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool on) {
    m_defaults.set(kAutomaticDownloadsKey, on);
}

void FeedUpdater::checkInBackground() {
    // An open update window blocks the check too, so a daily tick cannot replace what the user is
    // reading.
    if (m_started && m_work.finished() && m_windows.kind() == UpdateWindows::Kind::None) {
        m_work = spawn(check(false), m_lifetime.weak());
    }
}

void FeedUpdater::checkUserInitiated() {
    if (!m_started) {
        m_windows.showFailure("le service de mise à jour n’a pas démarré");
        return;
    }
    if (!m_work.finished()) {
        // A check or a download is under way. One the user asked for shows
        // its own windows; a background one answers this user from now on.
        if (!m_answersUser) {
            m_answersUser = true;
            m_windows.showChecking("Recherche de mises à jour…");
        }
        return;
    }
    m_work = spawn(check(true), m_lifetime.weak());
}

std::string FeedUpdater::installedBuild() const {
    // Without a bundle or a build entry the installed build counts as "0" in the comparison with
    // the feed.
    return m_settings.bundle ? m_settings.bundle->infoString("CFBundleVersion").value_or("0")
                             : "0";
}

std::string FeedUpdater::installedVersionText() const {
    auto display = m_settings.bundle
                       ? m_settings.bundle->infoString("CFBundleShortVersionString").value_or("")
                       : std::string();
    return MacVersionDisplay::installedDisplayVersion(display, installedBuild());
}

std::string FeedUpdater::offeredVersionText() const {
    std::string bundleDisplay =
        m_settings.bundle
            ? m_settings.bundle->infoString("CFBundleShortVersionString").value_or("")
            : std::string();
    // Needs m_offer, which check() sets before it asks for this text.
    return MacVersionDisplay::updateDisplayVersion(m_offer->displayVersion, m_offer->version,
                                                   bundleDisplay, installedBuild());
}

Task<void> FeedUpdater::check(bool userInitiated) {
    // Read after each wait: the user may ask during a background check.
    m_answersUser = userInitiated;
    if (userInitiated) {
        m_windows.showChecking("Recherche de mises à jour…");
    }
    HttpRequest request;
    request.url = m_settings.feedUrl;
    request.timeoutSeconds = 30;
    request.maxBodyBytes = UpdateFeed::kMaximumFeedBytes;
    auto response = co_await m_http->send(std::move(request));

    // This first value stands when no answer came. The other branches replace it, and the body is
    // parsed only for an https feed that answered 200.
    UpdateFeed::Choice choice = UpdateFeed::Failure{"le flux des mises à jour ne répond pas"};
    if (!g_str_has_prefix(m_settings.feedUrl.c_str(), "https://")) {
        choice = UpdateFeed::Failure{"le flux des mises à jour n’est pas sur une adresse sûre"};
    } else if (response.answered() && response.status == 200) {
        choice = UpdateFeed::choose(response.body, installedBuild());
    } else if (response.answered()) {
        choice = UpdateFeed::Failure{"le flux des mises à jour a répondu " +
                                     std::to_string(response.status)};
    }

    if (std::holds_alternative<UpdateFeed::UpToDate>(choice)) {
        if (m_answersUser) {
            m_windows.showUpToDate(installedVersionText());
        }
        co_return;
    }
    if (auto* failure = std::get_if<UpdateFeed::Failure>(&choice)) {
        if (m_answersUser) {
            m_windows.showFailure(failure->reason);
        }
        co_return;
    }
    auto item = std::get<UpdateItem>(choice);
    // The same version keeps its staged tree, so a repeated check does not download it again. With
    // build 12 staged, a feed that now offers 13 discards it.
    if (!m_offer || m_offer->version != item.version) {
        discardStaged();
    }
    m_offer = item;
    // When the user is waiting, the offer is shown at once and install() downloads later with its
    // own progress window.
    if (!m_answersUser && automaticallyDownloadsUpdates() && !m_staged) {
        // Downloaded and checked before it is offered; a failure is kept
        // quiet until the user asks.
        if (auto error = co_await download(item)) {
            if (m_answersUser) {
                m_windows.showFailure(*error);
            }
            co_return;
        }
    }
    // Read again after the download: a user who joined in the meantime gets the window without the
    // delegate being asked.
    if (m_answersUser || m_delegate.shouldShowScheduledUpdateNow()) {
        m_windows.showAvailable(offeredVersionText(), installedVersionText(), [this] {
            // A second press while install() is running finds m_work unfinished and does nothing.
            if (m_work.finished()) {
                m_work = spawn(install(), m_lifetime.weak());
            }
        });
    } else {
        m_delegate.willHandleShowingUpdate(false);
    }
}

// m_staged is set only at the end, once the length, the signature, the unpacking and the test for
// a runnable application have all passed. Each earlier exit returns a reason for the window
// instead.
Task<std::optional<std::string>> FeedUpdater::download(UpdateItem item) {
    HttpRequest request;
    request.url = item.url;
    request.timeoutSeconds = 15 * 60;
    // The announced length caps the body, and the equality test below then catches a body that is
    // shorter than announced.
    request.maxBodyBytes = static_cast<std::size_t>(item.length);
    auto response = co_await m_http->send(std::move(request));
    if (!response.answered() || response.status != 200) {
        co_return response.error.empty()
            ? "le téléchargement a répondu " + std::to_string(response.status)
            : "le téléchargement a échoué (" + response.error + ")";
    }
    if (response.body.size() != item.length) {
        co_return std::string("le téléchargement est incomplet");
    }
    // Nothing reads the archive before its signature is checked.
    if (!UpdateArchive::signatureIsValid(response.body, item.signature, m_settings.publicKey)) {
        co_return std::string("la signature de la mise à jour est invalide");
    }
    std::string reason;
    auto staged = BundleSwap::makeStagingFolder(m_settings.bundle->top(), reason);
    if (!staged) {
        co_return reason;
    }
    // From here on a failure must also discard the staging folder, because m_staged does not know
    // it yet and discardStaged() would miss it.
    if (auto error = UpdateArchive::unpack(response.body, *staged)) {
        BundleSwap::discard(*staged);
        co_return error;
    }
    if (!BundleSwap::isRunnable(*staged, m_settings.executableName)) {
        BundleSwap::discard(*staged);
        co_return std::string("la mise à jour ne contient pas l’application");
    }
    m_staged = *staged;
    co_return std::nullopt;
}

Task<void> FeedUpdater::install() {
    // The offer may come from a background check, but its button was pressed by the user, so the
    // failures below are shown.
    m_answersUser = true;
    if (!m_staged) {
        m_windows.showChecking("Téléchargement de la mise à jour…");
        if (auto error = co_await download(*m_offer)) {
            m_windows.showFailure(*error);
            co_return;
        }
    }
    m_windows.close();
    m_delegate.didFinishUpdateSession();
    // Asked once its window has closed; the delegate may hold it back.
    auto staged = *m_staged;
    // The action holds copies of the callback and the path rather than this object's members,
    // since the delegate may keep it and run it later.
    auto relaunch = m_relaunch;
    std::function<void()> action = [relaunch, staged] {
        if (relaunch) {
            relaunch(staged);
        }
    };
    if (!m_delegate.shouldPostponeRelaunch(action)) {
        action();
    }
}

void FeedUpdater::discardStaged() {
    // The reset makes a second call do nothing, so both check() and the destructor can call this
    // whatever the state.
    if (m_staged) {
        BundleSwap::discard(*m_staged);
        m_staged.reset();
    }
}

} // namespace aurelune
