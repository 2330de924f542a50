// The settings window and the About dialog are windows of the application,
// and Escape closes them.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace aurelune {
namespace {

// Runs what the window's Escape shortcut is bound to; false without one.
bool pressEscape(Gtk::Window& window) {
    GtkShortcutTrigger* escape = gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0));
    bool found = false;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
    for (guint i = 0; !found && i < g_list_model_get_n_items(controllers); ++i) {
        // g_list_model_get_item hands over a reference, which is why the controller and, further
        // down, the shortcut are released in the same pass, also when the search ends there.
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
            // A shortcut controller is itself a list model of its shortcuts, so the same calls
            // serve for both levels.
            auto* shortcuts = G_LIST_MODEL(controller);
            for (guint j = 0; !found && j < g_list_model_get_n_items(shortcuts); ++j) {
                auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, j));
                if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), escape)) {
                    found = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                                                         GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                                         GTK_WIDGET(window.gobj()), nullptr);
                }
                g_object_unref(shortcut);
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    g_object_unref(escape);
    return found;
}

TEST(SecondaryWindowsTest, SettingsAndAboutBelongToTheAppAndEscapeClosesThem) {
    testing::TempDir data;
    auto app = testing::makeApp(data);

    // What was observed during the run, kept by value: the windows are looked at from inside the
    // run, the expectations are checked after it. All false means the window was never there.
    struct Seen {
        bool listed = false;
        bool shown = false;
        bool escaped = false;
        bool hiddenAfter = false;
    };
    Seen settings, about;
    bool mainStillShown = false;
    auto check = [&](Gtk::Window* window, Seen& seen) {
        // A missing window leaves its Seen untouched, so the expectations below fail with its name
        // and nothing is dereferenced.
        if (!window) {
            return;
        }
        auto windows = app->get_windows();
        // Membership and visibility are read before Escape is pressed, since closing the window
        // may change both.
        seen.listed = std::find(windows.begin(), windows.end(), window) != windows.end();
        seen.shown = window->get_visible();
        seen.escaped = pressEscape(*window);
        seen.hiddenAfter = !window->get_visible();
    };
    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            delegate.showSettings();
            check(delegate.settingsWindow(), settings);
            delegate.showAbout();
            check(delegate.aboutDialog(), about);
            // Read after both windows have been closed: Escape must not have taken the main window
            // with it.
            mainStillShown = delegate.window()->get_visible();
            return false;
        },
        50, 60);

    // The pairs hold copies, so this loop has to come after the run, when the values are final.
    for (auto [name, seen] : {std::pair{"settings", settings}, std::pair{"about", about}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.listed) << "not a window of the application";
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.escaped) << "no Escape shortcut";
        EXPECT_TRUE(seen.hiddenAfter);
    }
    EXPECT_TRUE(mainStillShown);
}

} // namespace
} // namespace aurelune
