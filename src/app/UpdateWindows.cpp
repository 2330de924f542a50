/*
 * Shows the stages of an update in one dialog at a time, each new one replacing the last. The
 * public methods set the install callback and hand their text to show, which records the kind of
 * dialog; onResponse uses that kind to decide whether an answer installs, is ignored or ends the
 * session.
 */
#include "app/UpdateWindows.hpp"

namespace aurelune {

namespace {
constexpr int kInstall = 1;
constexpr int kLater = 2;
} // namespace

UpdateWindows::UpdateWindows(std::function<Gtk::Window*()> parent) : m_parent(std::move(parent)) {}

UpdateWindows::~UpdateWindows() { close(); }

void UpdateWindows::show(Kind kind, const std::string& primary, const std::string& secondary,
                         bool offersInstall) {
    // Replacing a dialog does not end the session: m_sessionEnded is called from onResponse alone.
    close();
    Gtk::Window* parent = m_parent ? m_parent() : nullptr;
    bool hasButtons = kind != Kind::Checking;
    m_dialog = parent ? std::make_unique<Gtk::MessageDialog>(*parent, primary, false,
                                                             Gtk::MessageType::INFO,
                                                             Gtk::ButtonsType::NONE, true)
                      : std::make_unique<Gtk::MessageDialog>(primary, false, Gtk::MessageType::INFO,
                                                             Gtk::ButtonsType::NONE, true);
    // Versions and reasons come from outside: plain text only.
    m_dialog->set_secondary_text(secondary, false);
    if (offersInstall) {
        m_dialog->add_button("Plus tard", kLater);
        m_dialog->add_button("Installer et relancer", kInstall);
        m_dialog->set_default_response(kInstall);
    } else if (hasButtons) {
        m_dialog->add_button("OK", kLater);
    }
    // Closing the window only hides it, so the widget stays alive for m_dialog, which owns it.
    m_dialog->set_hide_on_close(true);
    m_dialog->signal_response().connect(sigc::mem_fun(*this, &UpdateWindows::onResponse));
    m_kind = kind;
    m_secondary = secondary;
    m_dialog->present();
}

void UpdateWindows::showChecking(const std::string& text) {
    // Drops the callback of an earlier offer, together with whatever it captured.
    m_install = nullptr;
    show(Kind::Checking, text, "", false);
}

void UpdateWindows::showUpToDate(const std::string& installedVersion) {
    m_install = nullptr;
    show(Kind::UpToDate, "Aurelune est à jour",
         "Vous utilisez la version " + installedVersion + ", la plus récente.", false);
}

void UpdateWindows::showAvailable(const std::string& updateVersion,
                                  const std::string& installedVersion,
                                  std::function<void()> install) {
    m_install = std::move(install);
    show(Kind::Available, "Une nouvelle version d’Aurelune est disponible",
         "La version " + updateVersion + " est disponible ; vous utilisez la version " +
             installedVersion + ".",
         true);
}

void UpdateWindows::showFailure(const std::string& reason) {
    m_install = nullptr;
    show(Kind::Failure, "La mise à jour a échoué", "Aurelune n’a pas pu se mettre à jour : " +
                                                        reason + ".",
         false);
}

// Harmless when no dialog is open. The move empties m_dialog at once, so a new dialog can be
// stored while the idle callback still holds the old one.
void UpdateWindows::close() {
    if (m_dialog) {
        std::shared_ptr<Gtk::MessageDialog> dialog(std::move(m_dialog));
        dialog->hide();
        // Not destroyed inside its own response signal: once it is over.
        Glib::signal_idle().connect_once([dialog] {});
    }
    m_kind = Kind::None;
}

// Answers in code as the buttons would, through the same handler.
void UpdateWindows::respond(bool install) { onResponse(install ? kInstall : kLater); }

void UpdateWindows::onResponse(int response) {
    if (m_kind == Kind::Available && response == kInstall && m_install) {
        // The copy keeps the callback alive while it runs, since it may show another dialog and so
        // overwrite m_install. The offer is not closed here; it stays until another show or a
        // close.
        auto install = m_install;
        install();
        return;
    }
    // This dialog has no buttons, so a response can only come from dismissing it or from respond;
    // neither ends the session.
    if (m_kind == Kind::Checking) {
        return;
    }
    // Closed first, so that the callback finds no current dialog and may show a new one without it
    // being closed afterwards.
    close();
    if (m_sessionEnded) {
        m_sessionEnded();
    }
}

} // namespace aurelune
