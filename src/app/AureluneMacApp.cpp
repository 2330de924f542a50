#include "app/AureluneMacApp.hpp"

#include "app/BundleSwap.hpp"
#include "app/DebugEvents.hpp"
#include "app/EarlyBackend.hpp"
#include "app/SwitchArguments.hpp"
#include "platform/RendererChoice.hpp"
#include "platform/SessionBus.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <csignal>

namespace aurelune {

namespace fs = std::filesystem;

namespace {
constexpr const char* kApplicationId = "fr.aurelune.Calvorine";
} // namespace

Glib::RefPtr<AureluneMacApp> AureluneMacApp::create(MacDelegate::Options options,
                                                   Instance instance) {
    return Glib::make_refptr_for_instance<AureluneMacApp>(
        new AureluneMacApp(std::move(options), instance));
}

AureluneMacApp::AureluneMacApp(MacDelegate::Options options, Instance instance)
    : Gtk::Application(kApplicationId, instance == Instance::Single
                                           ? Gio::Application::Flags::DEFAULT_FLAGS
                                           : Gio::Application::Flags::NON_UNIQUE),
      m_options(std::move(options)) {
    // gtkmm's constructor has initialised GTK.
    debugEvent("gtk-initialised", "");
}

AureluneMacApp::~AureluneMacApp() {
    for (guint source : m_signalSources) {
        g_source_remove(source);
    }
}

int AureluneMacApp::runMain(int argc, char** argv) {
    MacDelegate::Options options;
    options.arguments.assign(argv, argv + argc);
    options.bundle = Bundle::ofRunningExecutable();
    // A second plain launch hands over to the running app, whose window
    // comes to the front; a self-check always runs by itself.
    auto instance = runsSelfCheck(options.arguments) ? Instance::Own : Instance::Single;
    // Held for the whole run: GApplication registers on this connection.
    auto bus = instance == Instance::Single ? SessionBus::connect() : SessionBus();
    // Before GTK's start-up, which takes a good part of the launch: the
    // backend gets ready meanwhile.
    options.earlyBackend =
        EarlyBackend::startUnlessRunning(options.arguments, options.bundle, bus, kApplicationId);
    auto app = create(options, instance);
    // Only the program name reaches GApplication, which would otherwise
    // reject the check switches as unknown options.
    char* programOnly[] = {argv[0], nullptr};
    int status = app->Gtk::Application::run(1, programOnly);
    // A second instance after all: the running app has its own backend.
    if (options.earlyBackend) {
        options.earlyBackend->stopUnlessTaken();
    }
    auto* delegate = app->delegate();
    if (delegate && delegate->relaunchRequest() && options.bundle) {
        // Everything has ended in order: the new tree takes the old one's
        // place, and its executable replaces this process.
        auto top = options.bundle->top();
        auto executable = fs::read_symlink("/proc/self/exe").filename();
        if (auto error = BundleSwap::exchange(*delegate->relaunchRequest(), top)) {
            g_message("La mise à jour ne peut pas être installée : %s", error->c_str());
            BundleSwap::discard(*delegate->relaunchRequest());
            return status;
        }
        auto path = (top / "Contents" / "MacOS" / executable).string();
        std::vector<char*> arguments(argv, argv + argc);
        arguments[0] = path.data();
        arguments.push_back(nullptr);
        app.reset();
        ::execv(path.c_str(), arguments.data());
        g_message("La mise à jour ne peut pas être lancée : %s", g_strerror(errno));
        return 1;
    }
    return status;
}

void AureluneMacApp::on_startup() {
    // The app lives until its delegate has terminated in order.
    hold();
    m_delegate = std::make_unique<MacDelegate>(*this, m_options);
    m_delegate->signalTerminated().connect([this] { release(); });
    // First thing once this launch is known to be the running app's: the
    // backend gets ready while the rest starts.
    m_delegate->launchBackendAndWebProcess();
    Gtk::Application::on_startup();
    // Before the first window: GTK reads the renderer once.
    renderer::chooseForThisMachine();
    installMenus();
    for (int signal : {SIGTERM, SIGINT}) {
        m_signalSources.push_back(g_unix_signal_add(signal, terminationSignalCb, this));
    }
}

void AureluneMacApp::on_activate() {
    // The first activation launches; later ones come from another launch.
    if (!m_delegate->window()) {
        m_delegate->finishLaunching();
    } else {
        m_delegate->window()->present();
        debugEvent("window-raised", m_delegate->window()->get_title());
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
