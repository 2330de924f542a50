#pragma once
// The VPN applications the library page may ask to open, by provider key,
// and the opening of an installed one. The installed applications come from
// GIO's application list; tests give a fake in their place.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Gtk {
class Window;
}

namespace aurelune {

class VpnApplications {
public:
    virtual ~VpnApplications() = default;

    // The application's display name for a provider key ("nordvpn" gives
    // "NordVPN"); the key must match exactly, letter case included.
    static std::optional<std::string> applicationName(std::string_view provider);

    // The applications installed for the user, as the desktop lists them.
    static std::unique_ptr<VpnApplications> installed();

    // Opens the installed application whose display name is `name`. `done`
    // runs once on the main context: false when no such application is
    // installed (then before open returns) or it could not be launched. It
    // never runs after this object is gone.
    virtual void open(const std::string& name, std::function<void(bool opened)> done) = 0;

    // The alert shown when the application is missing or cannot be opened,
    // modal on `parent` (may be null); its answer is not used.
    static void showApplicationMissingAlert(Gtk::Window* parent, const std::string& name);
};

} // namespace aurelune
