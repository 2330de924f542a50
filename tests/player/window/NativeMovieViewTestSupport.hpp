#pragma once
// Driving a NativeMovieView as the user does, in a real window under Xvfb:
// input reaches the view's own event controllers and buttons are clicked
// only when a user could click them.

#include "player/window/NativeMovieView.hpp"
#include "support/MainLoop.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>

namespace aurelune::testing {

inline void ensureGtkForView() {
    if (!gtk_is_initialized()) {
        gtk_init();
    }
    Gtk::init_gtkmm_internals();
}

// Calls `each` with every event controller of `widget` of the given type.
template <typename Each>
void forControllers(Gtk::Widget& widget, GType type, Each each) {
    GListModel* list = gtk_widget_observe_controllers(widget.gobj());
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(list, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type)) {
            each(controller);
        }
        g_object_unref(controller);
    }
    g_object_unref(list);
}

// The pointer moves to a point of the view.
inline void movePointer(NativeMovieView& view, double x, double y) {
    forControllers(view, GTK_TYPE_EVENT_CONTROLLER_MOTION, [&](GtkEventController* controller) {
        g_signal_emit_by_name(controller, "motion", x, y);
    });
}

// The pointer moves a little, from wherever it was.
inline void movePointer(NativeMovieView& view) {
    static double x = 40;
    x += 1;
    movePointer(view, x, 40);
}

// The user clicks the picture.
inline void clickPicture(NativeMovieView& view) {
    forControllers(view.hoverLayer(), GTK_TYPE_GESTURE_CLICK, [](GtkEventController* controller) {
        g_signal_emit_by_name(controller, "pressed", 1, 40.0, 40.0);
    });
}

// A key press as the window delivers it; returns whether the view took it.
inline bool pressKey(NativeMovieView& view, guint keyval,
                     GdkModifierType state = static_cast<GdkModifierType>(0)) {
    gboolean handled = FALSE;
    forControllers(view, GTK_TYPE_EVENT_CONTROLLER_KEY, [&](GtkEventController* controller) {
        g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
    });
    return handled;
}

// Whether the user can see and use the widget.
inline bool usable(Gtk::Widget& widget) {
    return widget.is_drawable() && widget.is_sensitive();
}

inline void click(Gtk::Widget& button) {
    ASSERT_TRUE(usable(button)) << "the button cannot be clicked";
    g_signal_emit_by_name(button.gobj(), "clicked");
}

inline std::string buttonText(Gtk::Button& button) {
    if (auto* label = dynamic_cast<Gtk::Label*>(button.get_child())) {
        return label->get_text().raw();
    }
    return button.get_label().raw();
}

// A window showing the view, mapped.
class ViewWindow {
public:
    ViewWindow(NativeMovieView& view, int width = 1280, int height = 760) {
        m_window.set_default_size(width, height);
        m_window.set_child(view);
        m_window.present();
        EXPECT_TRUE(runUntil([&] { return view.get_mapped() && view.get_width() > 0; }, 10));
    }
    ~ViewWindow() { m_window.unset_child(); }
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    Gtk::Window& window() { return m_window; }

private:
    Gtk::Window m_window;
};

} // namespace aurelune::testing
