// Opening a VPN application through GIO's real application list, and the
// alert shown when it is missing, in a real window under Xvfb.

#include "app/VpnApplications.hpp"
#include "support/MainLoop.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <optional>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::runUntil;

// The applications folder of this run's own data home. Test applications
// are only installed where the test runner gave a throw-away one, in the
// temporary folder, never into a user's real data home.
std::optional<fs::path> scratchApplications() {
    const char* home = std::getenv("XDG_DATA_HOME");
    if (!home || !std::getenv("AURELUNE_TEST")) {
        return std::nullopt;
    }
    auto data = fs::path(home).lexically_normal();
    auto temporary = fs::path(g_get_tmp_dir()).lexically_normal();
    auto [end, _] = std::mismatch(temporary.begin(), temporary.end(), data.begin(), data.end());
    if (!data.is_absolute() || end != temporary.end() || data == temporary) {
        return std::nullopt;
    }
    return data / "applications";
}

// A desktop entry that removes itself at the end of the test.
class InstalledEntry {
public:
    InstalledEntry(const fs::path& folder, const std::string& file, const std::string& entry)
        : m_path(folder / file) {
        fs::create_directories(folder);
        std::ofstream(m_path) << "[Desktop Entry]\nType=Application\n" << entry;
    }
    ~InstalledEntry() {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }

private:
    fs::path m_path;
};

std::optional<bool> openAndWait(VpnApplications& applications, const std::string& name) {
    std::optional<bool> result;
    applications.open(name, [&](bool opened) { result = opened; });
    runUntil([&] { return result.has_value(); }, 20);
    return result;
}

TEST(PageBridgeVpnApplicationsTest, OpensAnInstalledApplicationByItsDisplayName) {
    auto folder = scratchApplications();
    if (!folder) {
        GTEST_SKIP() << "needs the test runner's scratch XDG_DATA_HOME";
    }
    // Written before this process first reads the application list.
    InstalledEntry nord(*folder, "aurelune-test-nordvpn.desktop", "Name=NordVPN\nExec=true\n");
    // A D-Bus activated application whose service does not exist.
    InstalledEntry surfshark(*folder, "org.aurelune.TestSurfshark.desktop",
                             "Name=Surfshark\nExec=true\nDBusActivatable=true\n");

    auto applications = VpnApplications::installed();
    EXPECT_EQ(openAndWait(*applications, "NordVPN"), true);
    EXPECT_EQ(openAndWait(*applications, "nordvpn"), false) << "names match exactly";
    EXPECT_EQ(openAndWait(*applications, "ExpressVPN"), false) << "not installed";
    EXPECT_EQ(openAndWait(*applications, "Surfshark"), false) << "installed, but cannot start";
}

TEST(PageBridgeVpnApplicationsTest, MissingApplicationAlertIsModalOnTheMainWindow) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    Gtk::Window main;
    main.present();
    VpnApplications::showApplicationMissingAlert(&main, "ProtonVPN");

    Gtk::MessageDialog* alert = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            for (auto* window : Gtk::Window::list_toplevels()) {
                if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
                    dialog && dialog->get_visible()) {
                    alert = dialog;
                }
            }
            return alert != nullptr;
        },
        5));
    EXPECT_EQ(alert->get_transient_for(), &main);
    EXPECT_TRUE(alert->get_modal());
    EXPECT_EQ(alert->property_text().get_value(), "Ouvrir ProtonVPN");
    EXPECT_EQ(alert->property_secondary_text().get_value(),
              "L’application est absente ou ne peut pas être ouverte. Installez-la depuis le "
              "bouton Application officielle, puis réessayez.");
    auto* close = alert->get_widget_for_response(Gtk::ResponseType::CLOSE);
    ASSERT_NE(close, nullptr);
    auto* button = dynamic_cast<Gtk::Button*>(close);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->get_label(), "Fermer");

    alert->response(Gtk::ResponseType::CLOSE);
    EXPECT_TRUE(runUntil(
        [&] {
            for (auto* window : Gtk::Window::list_toplevels()) {
                if (dynamic_cast<Gtk::MessageDialog*>(window)) {
                    return false;
                }
            }
            return true;
        },
        5))
        << "the answered alert is released";
}

} // namespace
} // namespace aurelune
