#include "app/AureluneMacApp.hpp"

#include <glib-unix.h>

#include <csignal>

namespace aurelune {

Glib::RefPtr<AureluneMacApp> AureluneMacApp::create(MacDelegate::Options options) {
    return Glib::make_refptr_for_instance<AureluneMacApp>(new AureluneMacApp(std::move(options)));
}

AureluneMacApp::AureluneMacApp(MacDelegate::Options options)
    : Gtk::Application("fr.aurelune.Calvorine", Gio::Application::Flags::NON_UNIQUE),
      m_options(std::move(options)) {}

AureluneMacApp::~AureluneMacApp() {
    for (guint source : m_signalSources) {
        g_source_remove(source);
    }
}

int AureluneMacApp::runMain(int argc, char** argv) {
    MacDelegate::Options options;
    options.arguments.assign(argv, argv + argc);
    options.bundle = Bundle::ofRunningExecutable();
    auto app = create(std::move(options));
    // Only the program name reaches GApplication, which would otherwise
    // reject the check switches as unknown options.
    char* programOnly[] = {argv[0], nullptr};
    return app->Gtk::Application::run(1, programOnly);
}

void AureluneMacApp::on_startup() {
    Gtk::Application::on_startup();
    // The app lives until its delegate has terminated in order.
    hold();
    m_delegate = std::make_unique<MacDelegate>(*this, m_options);
    m_delegate->signalTerminated().connect([this] { release(); });
    installMenus();
    for (int signal : {SIGTERM, SIGINT}) {
        m_signalSources.push_back(g_unix_signal_add(signal, terminationSignalCb, this));
    }
}

void AureluneMacApp::on_activate() {
    // Activation happens once: the app is not unique, so no second instance
    // ever activates this one.
    if (!m_delegate->window()) {
        m_delegate->finishLaunching();
    } else {
        m_delegate->window()->present();
    }
}

gboolean AureluneMacApp::terminationSignalCb(gpointer data) {
    auto* self = static_cast<AureluneMacApp*>(data);
    self->m_delegate->requestTermination();
    return G_SOURCE_CONTINUE;
}

void AureluneMacApp::installMenus() {
    add_action("about", [this] { m_delegate->showAbout(); });
    add_action("check-updates", [this] { m_delegate->updates().checkForUpdates(); });
    add_action("settings", [this] { m_delegate->showSettings(); });
    add_action("quit", [this] { m_delegate->requestTermination(); });
    set_accel_for_action("app.settings", "<Control>comma");
    set_accel_for_action("app.quit", "<Control>q");

    auto application = Gio::Menu::create();
    application->append("À propos d’Aurelune Calvorine", "app.about");
    application->append("Vérifier les mises à jour…", "app.check-updates");
    auto middle = Gio::Menu::create();
    middle->append("Réglages…", "app.settings");
    auto last = Gio::Menu::create();
    last->append("Quitter Aurelune", "app.quit");
    application->append_section(middle);
    application->append_section(last);

    auto bar = Gio::Menu::create();
    bar->append_submenu("Aurelune", application);
    set_menubar(bar);
}

} // namespace aurelune
