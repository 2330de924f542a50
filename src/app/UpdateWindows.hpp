#pragma once
// The updater's own windows, modal on the main window: checking, up to date,
// an update on offer ("Installer et relancer", "Plus tard"), and a failure
// with its reason. One at a time; closing the last one ends the session.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

namespace aurelune {

class UpdateWindows {
public:
    enum class Kind { None, Checking, UpToDate, Available, Failure };

    explicit UpdateWindows(std::function<Gtk::Window*()> parent);
    ~UpdateWindows();

    void showChecking(const std::string& text);
    void showUpToDate(const std::string& installedVersion);
    // `install` runs when the user chooses to install; the window stays
    // until the updater closes it.
    void showAvailable(const std::string& updateVersion, const std::string& installedVersion,
                       std::function<void()> install);
    void showFailure(const std::string& reason);
    // Closes without ending the session (the updater goes on itself).
    void close();

    // Called when the user closes a window that ends the session.
    void setSessionEnded(std::function<void()> ended) { m_sessionEnded = std::move(ended); }

    Kind kind() const { return m_kind; }
    std::string secondaryText() const { return m_secondary; }
    // What a click on the window's buttons does, for tests.
    void respond(bool install);

private:
    void show(Kind kind, const std::string& primary, const std::string& secondary,
              bool offersInstall);
    void onResponse(int response);

    std::function<Gtk::Window*()> m_parent;
    std::unique_ptr<Gtk::MessageDialog> m_dialog;
    Kind m_kind = Kind::None;
    std::string m_secondary;
    std::function<void()> m_install;
    std::function<void()> m_sessionEnded;
};

} // namespace aurelune
