/*
 * Looks up a provider's display name, launches the installed application that carries a given
 * name, and builds the alert for an opening that failed. The name from the table is what open
 * expects: it walks GIO's application list and compares whole display names. A launch finishes
 * later in launchedCb, which hands the outcome to the caller's callback. The launches of one
 * object share its cancellable, so destroying the object silences those still in flight.
 */
#include "app/VpnApplications.hpp"

#include <array>
#include <gio/gio.h>
#include <gtkmm.h>
#include <utility>

namespace aurelune {

namespace {

// The second text must equal the display name the desktop lists, character for character, or open
// finds nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kApplications{{
    {"expressvpn", "ExpressVPN"},
    {"nordvpn", "NordVPN"},
    {"surfshark", "Surfshark"},
    {"protonvpn", "ProtonVPN"},
}};

class InstalledApplications final : public VpnApplications {
public:
    InstalledApplications() : m_cancellable(g_cancellable_new()) {}
    ~InstalledApplications() override {
        // Launches still in flight complete as cancelled and call nobody.
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
    }

    // A name that is not installed is answered before open returns; otherwise done runs from
    // launchedCb, after open has returned.
    void open(const std::string& name, std::function<void(bool)> done) override {
        GAppInfo* application = find(name);
        if (!application) {
            done(false);
            return;
        }
        GAppLaunchContext* context = nullptr;
        if (GdkDisplay* display = gdk_display_get_default()) {
            context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
        }
        // GIO carries one plain pointer to the callback, so the function moves to the heap and
        // launchedCb takes ownership back.
        auto pending = std::make_unique<std::function<void(bool)>>(std::move(done));
        g_app_info_launch_uris_async(application, nullptr, context, m_cancellable, launchedCb,
                                     pending.release());
        if (context) {
            g_object_unref(context);
        }
        g_object_unref(application);
    }

private:
    static GAppInfo* find(const std::string& name) {
        GList* all = g_app_info_get_all();
        GAppInfo* found = nullptr;
        for (GList* item = all; item; item = item->next) {
            auto* info = G_APP_INFO(item->data);
            const char* displayName = g_app_info_get_display_name(info);
            if (displayName && name == displayName) {
                // The list drops its references below, so the match needs one of its own; open
                // releases it.
                found = G_APP_INFO(g_object_ref(info));
                break;
            }
        }
        g_list_free_full(all, g_object_unref);
        return found;
    }

    static void launchedCb(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> done(
            static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        bool opened = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
        // Cancellation comes from the destructor, when whatever done refers to may be gone too, so
        // it is not called. Other errors report false.
        bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (!cancelled) {
            (*done)(opened);
        }
    }

    GCancellable* m_cancellable;
};

} // namespace

std::optional<std::string> VpnApplications::applicationName(std::string_view provider) {
    for (const auto& [key, name] : kApplications) {
        if (key == provider) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

std::unique_ptr<VpnApplications> VpnApplications::installed() {
    return std::make_unique<InstalledApplications>();
}

void VpnApplications::showApplicationMissingAlert(Gtk::Window* parent, const std::string& name) {
    // The dialog owns itself until it is answered; the holder is released
    // from an idle callback, after the response handler has returned.
    auto holder = std::make_shared<std::unique_ptr<Gtk::MessageDialog>>();
    *holder = std::make_unique<Gtk::MessageDialog>(
        "Ouvrir " + name, false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    auto& dialog = **holder;
    if (parent) {
        dialog.set_transient_for(*parent);
    }
    dialog.set_secondary_text(
        "L’application est absente ou ne peut pas être ouverte. Installez-la depuis le bouton "
        "Application officielle, puis réessayez.");
    dialog.add_button("Fermer", Gtk::ResponseType::CLOSE);
    dialog.set_default_response(Gtk::ResponseType::CLOSE);
    // The handler's copy of the holder keeps the dialog alive after this function returns. Dialog,
    // handler and holder own one another in a ring, which the reset in the idle callback breaks.
    dialog.signal_response().connect([holder](int) {
        (*holder)->hide();
        Glib::signal_idle().connect_once([holder] { holder->reset(); });
    });
    dialog.present();
}

} // namespace aurelune
