#pragma once
// The application's own updater: reads a JSON feed over https, offers the
// newest build above the bundle's, downloads it, checks its Ed25519
// signature before anything reads it, unpacks it beside the bundle, and asks
// for the relaunch that puts it in place. Its windows and its relaunch go
// through the delegate's rules (MacUpdates).

#include "app/UpdateFeed.hpp"
#include "app/UpdateWindows.hpp"
#include "app/Updater.hpp"
#include "platform/Bundle.hpp"
#include "platform/Clock.hpp"
#include "platform/HttpClient.hpp"
#include "platform/RepeatingTimer.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

struct FeedUpdaterSettings {
    std::string feedUrl;
    // Base64 of the raw 32-byte Ed25519 public key.
    std::string publicKey;
    std::optional<Bundle> bundle;
    // Empty: the system's certificate authorities.
    std::string trustedCertificatesFile;
    // The name of the bundle's executable under Contents/MacOS.
    std::string executableName = "aurelune";
};

class FeedUpdater final : public Updater {
public:
    static constexpr double kCheckInterval = 24 * 3600;
    static constexpr const char* kAutomaticChecksKey = "aurelune.updates.automaticChecks";
    static constexpr const char* kAutomaticDownloadsKey = "aurelune.updates.automaticDownloads";

    // Runs the relaunch that installs the staged bundle tree.
    using Relaunch = std::function<void(const std::filesystem::path& staged)>;

    FeedUpdater(UpdaterDelegate& delegate, Clock& clock, UserDefaults& defaults,
                FeedUpdaterSettings settings, std::function<Gtk::Window*()> parent,
                Relaunch relaunch);
    ~FeedUpdater() override;

    std::optional<std::string> start() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;
    void checkInBackground() override;
    void checkUserInitiated() override;

    UpdateWindows& windows() { return m_windows; }
    const std::optional<std::filesystem::path>& staged() const { return m_staged; }
    bool checking() const { return !m_work.finished(); }

private:
    Task<void> check(bool userInitiated);
    Task<void> install();
    // The update downloaded, checked and unpacked into m_staged; the
    // reason on failure, when nothing is kept.
    Task<std::optional<std::string>> download(UpdateItem item);
    std::string installedBuild() const;
    std::string installedVersionText() const;
    std::string offeredVersionText() const;
    bool setting(const char* key, bool fallback) const;
    void discardStaged();

    UpdaterDelegate& m_delegate;
    Clock& m_clock;
    UserDefaults& m_defaults;
    FeedUpdaterSettings m_settings;
    Relaunch m_relaunch;
    std::unique_ptr<HttpClient> m_http;
    UpdateWindows m_windows;
    std::unique_ptr<RepeatingTimer> m_daily;
    bool m_started = false;
    std::optional<UpdateItem> m_offer;
    std::optional<std::filesystem::path> m_staged;
    TaskHandle m_work;
    // The running work ends in a window for the user (a check they asked
    // for, or joined, and the install); a background check alone is silent.
    bool m_answersUser = false;
    Lifetime m_lifetime;
};

} // namespace aurelune
