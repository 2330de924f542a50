#pragma once
// The start-up overlay over the library page: the icon, the name, the tagline
// and a status line with a spinner, on a dark radial gradient. It is one
// accessibility element whose label reads "Aurelune. " and the status line.

#include <gtkmm.h>

#include <filesystem>
#include <string>

namespace aurelune {

// Paints the overlay's radial gradient.
class StartupBackdrop : public Gtk::Widget {
protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
};

class MacStartupView : public Gtk::Overlay {
public:
    static constexpr const char* kOpeningMessage = "Ouverture de votre bibliothèque…";
    static constexpr const char* kFailedMessage =
        "La bibliothèque n’a pas pu démarrer. Relancez Aurelune.";

    MacStartupView(const std::string& message, const std::filesystem::path& iconFile);

    void setMessage(const std::string& message);
    // The failure text; nothing is under way any more, so the spinner stops.
    void showFailure();
    std::string message() const { return m_message.get_text(); }
    bool spinning() const { return m_spinner.get_spinning(); }

private:
    StartupBackdrop m_backdrop;
    Gtk::Box m_column{Gtk::Orientation::VERTICAL};
    Gtk::Image m_icon;
    Gtk::Label m_title;
    Gtk::Label m_tagline;
    Gtk::Label m_message;
    Gtk::Spinner m_spinner;
};

} // namespace aurelune
